// CxGame: the display application of a game, and ActivityBase, the base of its activities.
//
// The game knows where it is installed and where its CD is (the Startup keys InstallPath and
// CDPath, upper case with a trailing backslash), keeps an index of the installed files when
// the two differ, expands the path macros $GAMEPATH, $CDPATH and $INSTALLPATH, reads files
// from an optional vault before the disk, starts and stops the sound and music drivers,
// owns a table of 60 activities with a stack of 10 activity numbers and one current
// activity, and shows two labels: the frame rate and the mouse position (information only:
// they take no mouse input).
//
// Path macros (ExpandPath, LoadFile), in upper case only:
//   $GAMEPATH     the installed copy when the index holds it, else the CD copy
//   $CDPATH       CDPath;  $INSTALLPATH  InstallPath (only when $GAMEPATH is absent)
// Doubled backslashes are folded into one, scanning from the left (three become two); the
// two backslashes that open a network path (\\server\share) are kept. Results live in a
// buffer of 256 characters: an expansion that does not fit is reported (ERR_PATH) and the
// result is empty.
//
// Activities: the program's activity factory (CreateActivity) fills the table once in
// Initialize; PushActivity makes one current (stopping the previous, starting and focusing
// the new), PopActivity returns to the one below it. A number outside 0 to 59, or a push
// onto a full stack, is asserted and changes nothing. ShutDown stops and deletes them all.
#ifndef CXGAME_H
#define CXGAME_H

#include "cxdisapp.h"
#include "cxwindow.h"
#include "cxarray.h"
#include "cxstack.h"
#include "cxhtable.h"
#include "cxstring.h"
#include "cxvault.h"
#include "cxbuffer.h"
#include "cxtimer.h"
#include "cxtext.h"

// A label that only shows information (the game's frame rate and mouse position): it takes
// no mouse input, so that a click on it reaches whatever lies under it.
class CxGameLabel : public CxText {
public:
    // Never a target of the hit test.
    CxDisplayObject* FindObjectAt(const CxPoint& screenPoint, long mask) override;
};

// One mode of the game: a window that is started when it becomes the current activity and
// stopped when it stops being so. The game uses the deleting destructor, SetFocus and the
// three operations below.
class ActivityBase : public CxWindow {
public:
    ActivityBase() {}
    virtual ~ActivityBase() {}

    virtual ERROR_CODE Start();
    virtual ERROR_CODE Stop();
    // Called every frame while the activity is current.
    virtual void Update();
};

class CxGame : public CxDisplayApp {
public:
    enum {
        NUM_ACTIVITIES = 60,
        ACTIVITY_STACK_SIZE = 10,
        PATH_BUFFER = 256,          // the buffers of ExpandPath and LoadFile, terminator included
    };

    explicit CxGame(const CxAppDescription& description);
    virtual ~CxGame();

    // --- life-cycle overrides ---
    ERROR_CODE PreInit() override;
    ERROR_CODE Initialize() override;
    ERROR_CODE ShutDown() override;
    void Update(unsigned long arg) override;

    // --- new virtual operations, in slot order ---
    virtual void SetInstallPath(const CxString& path);
    virtual CxString& GetInstallPath();
    virtual void SetCDPath(const CxString& path);
    virtual CxString& GetCDPath();
    // The activity for a number, or null; this class has none.
    virtual ActivityBase* CreateActivity(long id);

    // --- activities ---
    void SetCurrentActivity(ActivityBase* activity);
    ActivityBase* GetCurrentActivity() const { return m_pCurActivity; }
    void PushActivity(long id);
    long PopActivity();
    long GetCurrentActivityID();
    // The table entry for a number (asserted to lie in 0 to 59), or null.
    ActivityBase* GetActivity(long id);
    long GetActivityStackDepth() const { return m_cActivityStack.GetNumEntries(); }

    // --- installed files, paths and the vault ---
    int IsFileInstalled(const CxString& name);
    int HasFileIndex() const { return m_pInstalledFiles != nullptr; }
    CxVault* GetVault();
    static int VaultHasFile(CxVault* vault, const char* name);
    static unsigned long HashFileName(const CxString& name);
    // The path with its macros expanded, in a buffer the next call overwrites; empty for a
    // null path or an expansion that does not fit.
    static char* ExpandPath(const char* path);
    // Reads the file that the path (macros allowed) names into the buffer: from the vault
    // when it holds the file, else from the disk. The buffer's file name becomes the path. A
    // name of 256 characters or more (asserted), or one whose expansion does not fit, leaves
    // the error (ERR_PATH) in the buffer.
    static CxFileBuffer& LoadFile(const char* name, CxFileBuffer& buffer);

    static CxGame* GetGame();

    // --- the labels ---
    static CxText* GetFrameRateLabel() { return m_pFrameRateText; }
    static CxText* GetMouseLabel() { return m_pMouseText; }
    // A new label of the game's kind, shown with the text in the display root: the built-in
    // font, black on colour 255, priority 0. Null without a display root or memory.
    static CxText* NewLabel(long x, long y, long cx, long cy, const char* text);

protected:
    // Steps of PreInit after the window: reads InstallPath and CDPath, builds the index of
    // installed files when they differ, opens the vault.
    ERROR_CODE InitPaths();
    // The labels of Initialize; each one that cannot be made stays null.
    void CreateLabels();
    void DeleteLabels();

    CxHashTable<CxString*>* m_pInstalledFiles;   // owned; null without an index
    CxString m_cInstallPath;
    CxString m_cCDPath;
    CxString m_cVaultName;
    CxVault m_cVault;
    int m_bVaultOpen;
    CxArray<ActivityBase*> m_cActivities;
    CxStack<long> m_cActivityStack;
    ActivityBase* m_pCurActivity;

    static CxText* m_pFrameRateText;
    static CxText* m_pMouseText;
    static long m_lFrameCount;
    static long m_lLastMS;

private:
    // The form of InstallPath and CDPath: upper case, ending with a backslash.
    static CxString NormalizePath(const char* value);

    CxGame(const CxGame&) = delete;
    CxGame& operator=(const CxGame&) = delete;
};

#endif

// Multi-state sprites: CSpriteInfo (one state), CxSuperBase (the states and their
// animations, acting on a display object its concrete class supplies), CxSuperSprite (a
// sprite with states) and ZylLoadSpriteList.
//
// A state is an image strip (or a video) with a frame sequence played as an animation of
// one path per frame. States come from a sprite description file (INI syntax):
//
//   [ZylSprite]  NumStates=n                      1 to 20
//   [State000]   NumFrames=f                      frames of the sequence, at most 1000 (5000 in
//                                                 all states together); 0 leaves the state empty
//                NumUniqueFrames=u                frames in the strip (default f), 1 or more
//                FileName=...                     image or .SMK video; path macros allowed;
//                                                 at most 127 characters; none: no frame source
//                XYPerFrame=0                     0: only the first frame carries a position
//                Frame000=x, y, index             position and strip index (index defaults
//                                                 to the frame's number); at most 63 characters;
//                                                 positions within +-ZYL_COORD_MAX
//
// A sprite list file names several description files, relative to its own folder:
//
//   [SpriteList] NumFiles=n   File000=name ...    at most 1000 names of at most 128 characters
//
// Both are outside input: a value out of its range or too long for its field refuses the
// whole file with a reported error (ERR_FTYPE), and the object is left without states. A
// load that cannot get the memory for a state's paths, picture or names is refused the same
// way with ERR_MEMORY: a load that succeeds holds all that the file gives.
// Errors of a CxSuperBase are reported on its display object.
#ifndef CXSUPER_H
#define CXSUPER_H

#include "zylcore.h"
#include "cxanim.h"
#include "cxarray.h"
#include "cxlist.h"
#include "cxstring.h"
#include "cxsprite.h"

class CxBitmap;
class CxDisplayObject;

class CSpriteInfo {
public:
    enum : unsigned long { VIDEO_FLAG = 0x80000000UL, FRAMES_MASK = 0x7FFFFFFFUL };

    CSpriteInfo();
    virtual ~CSpriteInfo();
    // Copies the video flag, the animation, the file name, both counts and the frame
    // source; the shared flag stays as it was.
    CSpriteInfo& operator=(const CSpriteInfo& other);

    // The state's image, or null (also for a video state).
    CxBitmap* GetImage() const { return IsVideo() ? nullptr : static_cast<CxBitmap*>(m_pFrameSource); }
    // The video library's handle of a video state, or null.
    void* GetVideo() const { return IsVideo() ? m_pFrameSource : nullptr; }
    void* GetFrameSource() const { return m_pFrameSource; }
    void SetImage(CxBitmap* image);
    void SetVideo(void* handle);
    BOOL IsVideo() const { return (m_lFrames & VIDEO_FLAG) ? TRUE : FALSE; }
    long GetNumFrames() const { return (long)(m_lFrames & FRAMES_MASK); }
    void SetNumFrames(long n) { m_lFrames = (m_lFrames & VIDEO_FLAG) | ((unsigned long)n & FRAMES_MASK); }
    long GetNumUniqueFrames() const { return m_lUniqueFrames; }
    void SetNumUniqueFrames(long n) { m_lUniqueFrames = n; }
    const CxString& GetFileName() const { return m_cFileName; }
    void SetFileName(const char* name) { m_cFileName = name; }
    BOOL IsShared() const { return m_bShared ? TRUE : FALSE; }
    void SetShared(BOOL shared) { m_bShared = shared ? 1 : 0; }
    CxAnimation* GetAnimation() { return &m_cAnimation; }

protected:
    // Releases the frame source unless it is shared.
    void ReleaseSource();

    void* m_pFrameSource;           // CxBitmap*, or the video handle of a video state
    CxAnimation m_cAnimation;       // one path per frame
    CxString m_cFileName;
    long m_lUniqueFrames;
    unsigned long m_lFrames;        // bits 0-30 the frame count, bit 31 the video flag
    unsigned long m_bShared;

private:
    CSpriteInfo(const CSpriteInfo&) = delete;
};

class CxSuperBase {
public:
    enum {
        MAX_STATES = 20,
        CURRENT_STATE = -9999,      // StartAnimation: the current state
        DEFAULT_FRAME_RATE = 12,
        MAX_FILENAME = 127,         // FileName values
        MAX_FRAME_VALUE = 63,       // Frame%03d values
        MAX_LIST_NAME = 128,        // File%03d values of a sprite list
        MAX_UNIQUE_FRAMES = 32767,  // the frame count of a sprite
        MAX_FRAMES = 1000,          // frames of a state: the keys Frame000 to Frame999
        MAX_FILE_FRAMES = 5000,     // frames of a whole file (each costs two tracked blocks)
        MAX_LIST_FILES = 1000,      // files of a sprite list: the keys File000 to File999
    };

    CxSuperBase();
    virtual ~CxSuperBase();

    // --- virtual operations, in slot order ---
    virtual ERROR_CODE Load(const CxString& file);
    virtual ERROR_CODE RemoveAllStates();
    virtual ERROR_CODE SetStateInfo(long index, CSpriteInfo* state);
    virtual ERROR_CODE RemoveState(long index);
    virtual ERROR_CODE SetState(long n);
    virtual long GetState();
    virtual ERROR_CODE SetPath(long path);
    // The state in a slot, -1 the current one; null for an empty slot or a bad index.
    virtual CSpriteInfo* GetStateInfo(long index);
    virtual void NextState();
    virtual void PrevState();
    virtual ERROR_CODE StartAnimation(long state, long path);
    virtual ERROR_CODE StopAnimation();
    virtual ERROR_CODE PauseAnimation();
    virtual ERROR_CODE ResumeAnimation();
    virtual BOOL IsAnimationPaused();
    virtual BOOL IsAnimationRunning();
    virtual void SetFrameRate(long fps);
    virtual long GetFrameRate();
    virtual void SetLoopCount(long n);
    virtual long GetLoopCount();
    virtual void SetAnimationCallback(ZYLANIMCALLBACK callback);
    virtual ZYLANIMCALLBACK GetAnimationCallback();
    virtual CxDisplayObject* GetDisplayObject() = 0;
    virtual ERROR_CODE AllocStates(long n);
    virtual ERROR_CODE FreeStates();
    // The own animation when there are no states and state is -1; otherwise the animation
    // of that state (-1 the current one); null for an empty slot.
    virtual CxAnimation* GetAnimation(long state);
    virtual long GetNumStates();
    virtual ERROR_CODE CopyTo(CxSuperBase* dest);
    virtual ERROR_CODE ChainPaths(long state);
    // Gives the state's picture to the display object (null: no picture).
    virtual void ApplyState(CSpriteInfo* state) = 0;

    const CxString& GetFileName() const { return m_cFileName; }
    BOOL IsChained() const { return m_bChained ? TRUE : FALSE; }

protected:
    // The display object's recorded code (ERR_NONE without one).
    ERROR_CODE ObjectError();
    // Reads one state's section into the state; false (with the error reported) when the
    // section is refused.
    bool LoadState(class CxOptions& file, long index, CSpriteInfo* state, long& framesLeft);
    // Deletes every state and leaves no slots: the object falls back on its own animation.
    void DropStates();

    CxAnimation m_cAnimation;               // used while there are no states
    CxArray<CSpriteInfo*> m_cStates;        // each slot owns its state
    ZYLANIMCALLBACK m_pCallback;
    long m_lLoopCount;
    CxString m_cFileName;
    long m_lNumStates;
    long m_lCurState;
    long m_lFrameRate;
    unsigned long m_bChained;

private:
    CxSuperBase(const CxSuperBase&) = delete;
    CxSuperBase& operator=(const CxSuperBase&) = delete;
};

// A sprite with states. Its sprite never owns its image: the images belong to the states.
// Both bases have a Load: a description file is read with sprite.CxSuperBase::Load(name)
// (the sprite's own Load reads a single image).
class CxSuperSprite : public CxSprite, public CxSuperBase {
public:
    CxSuperSprite();
    virtual ~CxSuperSprite();

    CxDisplayObject* GetDisplayObject() override;
    void ApplyState(CSpriteInfo* state) override;
};

// Loads every description file that a sprite list file names into a new CxSuperSprite;
// the caller owns the list and the sprites. Null only when the list cannot be allocated.
CxLinkedList<CxSuperSprite*>* ZylLoadSpriteList(const CxString& listFile);

#endif

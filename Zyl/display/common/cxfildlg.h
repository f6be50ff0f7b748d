// CxFileDialog: the library's modal file chooser in the common look, 400 by 300 pixels: a
// line showing the current folder, a name field, a list of the folder's subfolders (shown
// as "<name>", first, in name order, the parent entry <..> among them) and files, with a
// scroll bar, a "Load" or "Save" button and a "Cancel" button.
//
// A click on a folder entry enters it (<..> goes up one folder); a click on a file puts its
// name into the name field. A typed name is taken in the folder shown, or as it stands when
// it is a full path (a drive, or a leading backslash). Enter enters a folder so named and
// chooses anything else; in load mode only an existing file. The action button chooses the
// name unchecked. A name with wildcards is never chosen, by Enter or by the button: the list
// is read again and the dialog stays open. Escape, Alt+F4 and "Cancel" close without
// choosing. A folder that cannot be listed shows an empty list under its name.
//
// ZylFileDialog runs the dialog and hands back the chosen path, empty when the user
// cancelled.
#ifndef CXFILDLG_H
#define CXFILDLG_H

#include "cxcommon.h"
#include "cxffind.h"

class CxGroup;

// Mode flags.
enum : long {
    ZYL_FILEDLG_MUSTEXIST = 1,   // a name confirmed with Enter must name an existing file
    ZYL_FILEDLG_SAVE = 2,        // the action button reads "Save" instead of "Load"
    ZYL_FILEDLG_SEETHROUGH = 4,  // the dialog is drawn in blit mode 2
};

enum : long {
    ZYL_FILEDLG_WIDTH = 400,
    ZYL_FILEDLG_HEIGHT = 300,
    ZYL_FILEDLG_HOT_BUTTONS = 3,
};

class CxFileDialog : public CxCommonDialog {
public:
    // Every control made, made a child and shown; mode 1. A control that cannot be
    // allocated is reported (ERR_MEMORY) and left out.
    CxFileDialog();
    // The controls, then the strings and the folder search.
    ~CxFileDialog() override;

    void OnKeyDown(long key, long repeat) override;
    // The arrow cursor, then the base handler.
    void OnMouseMove(unsigned long keys, const CxPoint& point) override;
    void OnNotify(long type, CxDisplayObject* sender, long code, long param) override;
    // The name field takes the focus.
    void OnSetFocus() override;

    virtual void SetMode(long flags);
    virtual long GetMode();
    // Lists the current folder (a backslash is appended when it has none); returns the
    // recorded error code.
    virtual ERROR_CODE FillList();

    // --- non-virtual members ---
    void SetPath(const CxString& folder);
    const CxString& GetPath() const { return m_cPath; }
    void GetFileName(CxString& out) const;

    CxText* GetFolderLine() const { return m_pFolderLine; }
    CxCommonEditText* GetNameField() const { return m_pNameField; }
    CxCommonButton* GetActionButton() const { return m_pActionButton; }
    CxCommonButton* GetCancelButton() const { return m_pCancelButton; }
    CxCommonTextListBox* GetFileList() const { return m_pFileList; }
    CxCommonVerticalScrollBar* GetScrollBar() const { return m_pScrollBar; }
    CxGroup* GetGroup() const { return m_pGroup; }
    CxCommonHotButton* GetHotButton(long i) const;
    CxCommonToggleButton* GetToggle() const { return m_pToggle; }

protected:
    // Cuts the folder back to its parent (C:\A\B\ becomes C:\A\).
    void GoUp();
    // The folder becomes `folder`, the name field and the chosen name are emptied, and the
    // list is refilled.
    void EnterFolder(const CxString& folder);
    // Enter in the dialog or the name field.
    void ConfirmName();
    // The name field's text.
    CxString TypedName() const;
    // A typed name as the dialog chooses it: a full path as it stands, any other name in
    // the folder shown.
    CxString PathOf(const CxString& name) const;
    // A name with wildcards: the chosen name is emptied and the list read again; TRUE.
    // FALSE for any other name.
    BOOL RefillForPattern(const CxString& name);
    // The typed name as a full path: relative names are taken in the folder shown. False
    // when it does not make a path.
    BOOL ResolveName(const CxString& name, CxString& out) const;
    // The list's top line on the scroll bar.
    void SyncScrollBar();

    CxFindFile m_cFind;
    CxString m_cFileName;
    CxString m_cPath;
    CxCommonVerticalScrollBar* m_pScrollBar;
    CxCommonTextListBox* m_pFileList;
    CxCommonEditText* m_pNameField;
    CxText* m_pFolderLine;
    CxCommonButton* m_pActionButton;
    CxCommonButton* m_pCancelButton;
    CxGroup* m_pGroup;
    CxCommonHotButton* m_apHotButtons[ZYL_FILEDLG_HOT_BUTTONS];
    CxCommonToggleButton* m_pToggle;
    long m_lMode;
    long m_nFolders;   // the folder entries at the top of the list

private:
    CxFileDialog(const CxFileDialog&) = delete;
    CxFileDialog& operator=(const CxFileDialog&) = delete;
};

// Runs a file dialog from the start folder in the mode; `result` gets the chosen name
// (empty when cancelled). Returns the dialog's recorded error code; ERR_UNKNOWN when there
// is no scene, screen or application to show it on.
ERROR_CODE ZylFileDialog(const CxString& startFolder, CxString& result, long mode);

#endif

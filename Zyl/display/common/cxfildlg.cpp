// CxFileDialog: the library's modal file chooser.
#include "cxfildlg.h"

#include "cxcursor.h"
#include "cxdisapp.h"
#include "cxgroup.h"
#include "cxwinapp.h"
#include "zylfile.h"
#include "zylmisc.h"

#include <memory>

namespace {

// Lets the user walk through folders in a modal window and ends with one path. The state is the
// folder text m_cPath, the chosen name m_cFileName and m_nFolders, the count of folder rows
// heading the list. Keys and control notifications change the folder text, after which FillList
// must run to search the folder again and reset list and scroll bar. A name is chosen by storing
// it in m_cFileName just before EndModal, so closing in another way leaves that name empty.
// ZylFileDialog keeps the order: create, set mode and folder, fill, show, run, copy the name out.
enum : long {
    kKeyBackspace = 8,
    kKeyEnter = 13,
    kLineHeight = 12,
    kItemHeight = 14,
    kMaxName = ZYL_PATH_MAX - 1,   // the longest path the file helpers take
};

// Control identifiers inside the dialog.
enum : long {
    ID_FOLDER = 1,
    ID_NAME,
    ID_ACTION,
    ID_CANCEL,
    ID_LIST,
    ID_SCROLL,
    ID_GROUP,
    ID_HOT,
    // The hot buttons take ID_HOT + i, so the toggle's number starts past them: 8 to 10 for the
    // three buttons, 11 for the toggle.
    ID_TOGGLE = ID_HOT + ZYL_FILEDLG_HOT_BUTTONS,
};

// A new control; one that cannot be allocated is reported with the message (when there is
// one) and left out (null).
template <class T>
T* MakeControl(CxError& owner, const char* failure)
{
    T* control = ZYL_NEW T();
    // A null message keeps the failure silent, as the constructor does for the group, the hot
    // buttons and the toggle.
    if (!control && failure)
        owner.ReportError(ERR_MEMORY, "%s", failure);
    return control;
}

// Whether a name is a full path (a drive, or a path from the root or a share).
bool IsFullPath(const CxString& name)
{
    const int n = name.GetLength();
    // One leading separator is enough, so a share path passes on its first character.
    if (n >= 1 && (name[0] == '\\' || name[0] == '/'))
        return true;
    // Only the second character is looked at, so C:a.txt counts as full too and PathOf puts no
    // folder in front of it.
    return n >= 2 && name[1] == ':';
}

// Whether a name holds wildcards, and so names no one file.
bool HasWildcards(const CxString& name)
{
    return name.FindOneOf("*?") >= 0;
}

bool IsDirectory(const CxString& path)
{
    // The length is tested before the helper is called; an empty or overlong path simply counts as
    // no directory.
    return !path.IsEmpty() && path.GetLength() <= kMaxName && ZylIsDirectory(path) != 0;
}

bool FileExists(const CxString& path)
{
    // The same limits as in IsDirectory, so false can mean too long as well as missing.
    return !path.IsEmpty() && path.GetLength() <= kMaxName && ZylFileExists(path) != 0;
}

}   // namespace

// The control pointers start out null because an allocation below may fail; the other methods test
// a pointer before they use it.
CxFileDialog::CxFileDialog()
    : m_pScrollBar(nullptr), m_pFileList(nullptr), m_pNameField(nullptr), m_pFolderLine(nullptr),
      m_pActionButton(nullptr), m_pCancelButton(nullptr), m_pGroup(nullptr), m_pToggle(nullptr),
      m_lMode(ZYL_FILEDLG_MUSTEXIST), m_nFolders(0)
{
    // Cleared before anything is allocated, so that GetHotButton and the destructor find null for
    // a button that was not made, also when the group itself is missing.
    for (CxCommonHotButton*& b : m_apHotButtons)
        b = nullptr;

    m_pFolderLine = MakeControl<CxText>(*this, "Could not allocate a new CxEditText");
    if (m_pFolderLine) {
        m_pFolderLine->Create(CxRect(10, 10, 399, 29), this, ID_FOLDER);
        m_pFolderLine->SetFont(CxFont::GetDefaultFontId());
        m_pFolderLine->SetTextColor(ZYL_COLOR_TEXT);
        m_pFolderLine->SetLineHeight(kLineHeight);
        m_pFolderLine->ShowWindow();
    }
    m_pNameField = MakeControl<CxCommonEditText>(*this, "Could not allocate a new CxEditText");
    if (m_pNameField) {
        m_pNameField->Create(CxRect(10, 37, 304, 54), this, ID_NAME);
        m_pNameField->SetFont(CxFont::GetDefaultFontId());
        m_pNameField->SetTextColor(ZYL_COLOR_TEXT);
        m_pNameField->SetLineHeight(kLineHeight);
        // This bounds the typed text alone. The folder put in front can still carry the sum past
        // the limit, which is why ResolveName and the file tests measure again.
        m_pNameField->SetMaxLength(kMaxName);
        m_pNameField->ShowWindow();
    }
    m_pActionButton = MakeControl<CxCommonButton>(*this, "Could not allocate a new CxButton");
    if (m_pActionButton) {
        m_pActionButton->SetPos(310, 33, ZYL_ANCHOR_TOPLEFT);
        m_pActionButton->SetParent(this);
        m_pActionButton->SetID(ID_ACTION);
        m_pActionButton->SetLabel("Load");
        m_pActionButton->ShowWindow();
    }
    m_pCancelButton = MakeControl<CxCommonButton>(*this, "Could not allocate a new CxButton");
    if (m_pCancelButton) {
        m_pCancelButton->SetPos(310, 70, ZYL_ANCHOR_TOPLEFT);
        m_pCancelButton->SetParent(this);
        m_pCancelButton->SetID(ID_CANCEL);
        m_pCancelButton->SetLabel("Cancel");
        m_pCancelButton->ShowWindow();
    }
    m_pFileList = MakeControl<CxCommonTextListBox>(*this, "Could not allocate a new CxTextListBox");
    if (m_pFileList) {
        m_pFileList->Create(CxRect(10, 60, 304, 289), this, ID_LIST);
        m_pFileList->SetFont(CxFont::GetDefaultFontId());
        m_pFileList->SetTextColor(ZYL_COLOR_BLACK);
        m_pFileList->SetSelTextColor(ZYL_COLOR_WHITE);
        m_pFileList->SetSelBackColor(ZYL_COLOR_HIGHLIGHT);
        m_pFileList->SetLineHeight(kLineHeight);
        m_pFileList->SetItemHeight(kItemHeight);
        m_pFileList->ShowWindow();
    }
    m_pScrollBar = MakeControl<CxCommonVerticalScrollBar>(*this, "Could not allocate a new CxVerticalScrollBar");
    if (m_pScrollBar) {
        // The bar lies over the right edge of the list (288 to 302 inside 10 to 304). It is made
        // after the list because its page step comes from the list's page size.
        m_pScrollBar->Create(CxRect(288, 62, 302, 287), this, ID_SCROLL);
        // The list's rows that fit (computed now: an unknown page size would step backwards).
        if (m_pFileList) {
            m_pFileList->RecalcPageSize();
            m_pScrollBar->SetPageStep(m_pFileList->GetPageSize());
        }
        m_pScrollBar->ShowWindow();
    }
    m_pGroup = MakeControl<CxGroup>(*this, nullptr);
    if (m_pGroup) {
        m_pGroup->Create(CxRect(310, 120, 399, 220), this, ID_GROUP);
        m_pGroup->ShowWindow();
        for (long i = 0; i < ZYL_FILEDLG_HOT_BUTTONS; ++i) {
            CxCommonHotButton* b = MakeControl<CxCommonHotButton>(*this, nullptr);
            if (!b)
                continue;
            // The group is the parent, so the rectangles count from its corner: button 2 runs from
            // 50 to 74.
            b->Create(CxRect(0, 25 * i, 79, 25 * i + 24), m_pGroup, ID_HOT + i);
            b->ShowWindow();
            m_apHotButtons[i] = b;
        }
        // Disabled until a toggle notification in OnNotify finds the toggle checked.
        m_pGroup->Disable();
    }
    m_pToggle = MakeControl<CxCommonToggleButton>(*this, nullptr);
    if (m_pToggle) {
        m_pToggle->Create(CxRect(310, 230, 390, 250), this, ID_TOGGLE);
        m_pToggle->ShowWindow();
    }
}

CxFileDialog::~CxFileDialog()
{
    // The dialog owns its controls. The hot buttons are deleted before the group that is their
    // parent, and deleting a null pointer does nothing.
    delete m_pToggle;
    for (long i = 0; i < ZYL_FILEDLG_HOT_BUTTONS; ++i)
        delete m_apHotButtons[i];
    delete m_pGroup;
    delete m_pCancelButton;
    delete m_pActionButton;
    delete m_pNameField;
    delete m_pFileList;
    delete m_pScrollBar;
    delete m_pFolderLine;
}

CxCommonHotButton* CxFileDialog::GetHotButton(long i) const
{
    // Null stands both for an index out of range and for a button that could not be made, so
    // callers must test the result.
    return (i >= 0 && i < ZYL_FILEDLG_HOT_BUTTONS) ? m_apHotButtons[i] : nullptr;
}

// ---------------------------------------------------------------------------------------
// Mode, folder and name

void CxFileDialog::SetMode(long flags)
{
    ZYL_VALIDATE_VOID();
    // The flags are independent bits and replace the old ones: mode 2 alone reads "Save" and lets
    // Enter confirm a file that does not exist yet, while mode 3 reads "Save" but still demands an
    // existing file.
    m_lMode = flags;
    if (m_pActionButton)
        m_pActionButton->SetLabel((flags & ZYL_FILEDLG_SAVE) ? "Save" : "Load");
    if (flags & ZYL_FILEDLG_SEETHROUGH)
        SetBlitMode(2);
}

long CxFileDialog::GetMode()
{
    ZYL_VALIDATE_RET(0);
    return m_lMode;
}

void CxFileDialog::SetPath(const CxString& folder)
{
    ZYL_VALIDATE_VOID();
    // Only the text is stored; the list keeps showing the old folder until FillList is called.
    m_cPath = folder;
}

void CxFileDialog::GetFileName(CxString& out) const
{
    out = m_cFileName;
}

// ---------------------------------------------------------------------------------------
// The list

ERROR_CODE CxFileDialog::FillList()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // Names are appended straight to m_cPath elsewhere, so it must end in a backslash: C:\A
    // becomes C:\A\, and an empty path becomes a lone backslash.
    if (m_cPath.IsEmpty() || m_cPath.GetLastChar() != '\\')
        m_cPath += '\\';
    if (m_pFolderLine)
        m_pFolderLine->SetText(m_cPath);
    // The old folder's entries go first: a folder that cannot be listed shows none.
    m_nFolders = 0;
    if (m_pFileList)
        m_pFileList->DeleteAllItems();
    // The 3 is the length of the pattern appended below. A folder text with no room for it is not
    // searched, and the list stays empty.
    if (m_cPath.GetLength() + 3 <= kMaxName) {
        // The search object is reused for each folder, so an error left by an earlier one must not
        // hide this folder's entries.
        m_cFind.ClearError();
        m_cFind.FindFiles(m_cPath + "*.*", 0, 0);
        if (m_pFileList && !m_cFind.ErrorOccurred()) {
            for (CxFileEntry* e = m_cFind.GetFirst(); e; e = m_cFind.GetNext()) {
                if (e->IsDirectory()) {
                    // Put together, not formatted: a bare name may take 255 characters.
                    CxString entry("<");
                    entry += e->GetPath();
                    entry += '>';
                    // Inserting at the running folder count keeps folders above files however the
                    // search mixes them: with A, then x.txt, then B, A goes in at row 0 and B at
                    // row 1, above x.txt.
                    m_pFileList->InsertString(m_nFolders, entry);
                    if (m_pFileList->GetCount() > m_nFolders)
                        ++m_nFolders;
                } else {
                    m_pFileList->AddString(e->GetPath());
                }
            }
        }
    }
    if (m_pScrollBar) {
        long count = m_pFileList ? m_pFileList->GetCount() : 0;
        // Positions are row numbers, so the last one is the count less one: 20 rows give 0 to 19.
        m_pScrollBar->SetRange(0, count - 1);
        m_pScrollBar->SetPos(0);
    }
    return m_errCode;
}

void CxFileDialog::GoUp()
{
    int cut = m_cPath.ReverseFind('\\');
    if (cut < 0)
        return;
    m_cPath = m_cPath.Left(cut);
    cut = m_cPath.ReverseFind('\\');
    if (cut < 0)
        return;
    m_cPath = m_cPath.Left(cut + 1);
}

void CxFileDialog::EnterFolder(const CxString& folder)
{
    // ConfirmName may pass m_cFileName itself by reference, so the folder is copied before that
    // member is emptied below; the other way round an empty path would be entered.
    m_cPath = folder;
    if (m_pNameField)
        m_pNameField->Clear();
    m_cFileName = "";
    FillList();
}

CxString CxFileDialog::TypedName() const
{
    return m_pNameField ? CxString(m_pNameField->GetText()) : CxString();
}

CxString CxFileDialog::PathOf(const CxString& name) const
{
    // Plain joining works because FillList has left a backslash at the end of m_cPath: in C:\A\,
    // a.txt becomes C:\A\a.txt, while D:\b.txt stays as it is.
    return IsFullPath(name) ? name : m_cPath + name;
}

BOOL CxFileDialog::RefillForPattern(const CxString& name)
{
    if (!HasWildcards(name))
        return FALSE;
    m_cFileName = "";
    // FillList searches with its own fixed pattern, so the typed one does not narrow the rows.
    FillList();
    return TRUE;
}

BOOL CxFileDialog::ResolveName(const CxString& name, CxString& out) const
{
    // The joined path is built before out is emptied, so name and out may be the same string.
    CxString path = PathOf(name);
    out = "";
    if (path.IsEmpty() || path.GetLength() > kMaxName)
        return FALSE;
    char full[ZYL_PATH_MAX];
    if (!ZylGetFullPath(full, path))
        return FALSE;
    // Ends the text inside the buffer even if the helper filled it to the last byte.
    full[ZYL_PATH_MAX - 1] = 0;
    out = full;
    return TRUE;
}

void CxFileDialog::ConfirmName()
{
    CxString typed = TypedName();
    // The order of the tests decides what Enter means: first a pattern, then a folder, and only
    // then a file name.
    if (RefillForPattern(typed))
        return;
    // Stored for now as joined; the branches below that keep the dialog open empty it again.
    m_cFileName = PathOf(typed);
    CxString full;
    BOOL resolved = ResolveName(typed, full);
    if (resolved && IsDirectory(full)) {
        EnterFolder(full);
        return;
    }
    // A second try with the joined text, for a name that gave no full path or whose full path is
    // no directory.
    if (IsDirectory(m_cFileName)) {
        EnterFolder(m_cFileName);
        return;
    }
    // The full form replaces the joined one only for an existing file; a new name keeps the joined
    // form.
    if (resolved && FileExists(full))
        m_cFileName = full;
    if ((m_lMode & ZYL_FILEDLG_MUSTEXIST) && !FileExists(m_cFileName)) {
        m_cFileName = "";
        return;
    }
    EndModal();
}

void CxFileDialog::SyncScrollBar()
{
    // The list leads and the bar follows here; OnNotify handles the opposite direction when the
    // user moves the bar.
    if (m_pScrollBar && m_pFileList)
        m_pScrollBar->SetPos(m_pFileList->GetTopIndex());
}

// ---------------------------------------------------------------------------------------
// Input

void CxFileDialog::OnSetFocus()
{
    ZYL_VALIDATE_VOID();
    if (m_pNameField)
        m_pNameField->SetFocus();
}

void CxFileDialog::OnMouseMove(unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    CxCursor::SetCursor(0);
    CxCommonDialog::OnMouseMove(keys, point);
}

void CxFileDialog::OnKeyDown(long key, long repeat)
{
    (void)repeat;
    ZYL_VALIDATE_VOID();
    switch (key) {
    case kKeyEnter:
        ConfirmName();
        break;
    case ZYL_KEY_ESCAPE:
    case ZYL_KEY_ALT_F4:
        EndModal();
        break;
    case kKeyBackspace:
        if (m_cPath.FindNumOccurrences("\\") >= 2) {
            GoUp();
            FillList();
        }
        break;
    case ZYL_KEY_UP:
    case ZYL_KEY_DOWN:
    case ZYL_KEY_PAGEUP:
    case ZYL_KEY_PAGEDOWN:
    case ZYL_KEY_HOME:
    case ZYL_KEY_END:
        if (m_pFileList) {
            if (key == ZYL_KEY_UP)
                m_pFileList->LineUp();
            else if (key == ZYL_KEY_DOWN)
                m_pFileList->LineDown();
            else if (key == ZYL_KEY_PAGEUP)
                m_pFileList->PageUp();
            else if (key == ZYL_KEY_PAGEDOWN)
                m_pFileList->PageDown();
            else if (key == ZYL_KEY_HOME)
                m_pFileList->Home();
            else
                m_pFileList->End();
            SyncScrollBar();
        }
        break;
    default:
        break;
    }
}

void CxFileDialog::OnNotify(long type, CxDisplayObject* sender, long code, long param)
{
    (void)param;
    ZYL_VALIDATE_VOID();
    if (!sender)
        return;
    // The meaning of code depends on type: a button state, a scroll position used as the list's
    // top line, or a list row.
    if (type == ZYL_NOTIFY_BUTTON) {
        if (code == ZYL_BUTTON_CLICKED && sender == m_pActionButton) {
            // The typed name as it stands, unchecked; a pattern is never chosen.
            CxString typed = TypedName();
            if (!RefillForPattern(typed)) {
                m_cFileName = PathOf(typed);
                EndModal();
            }
        } else if (code == ZYL_BUTTON_CLICKED && sender == m_pCancelButton) {
            EndModal();
        } else if (sender == m_pToggle && m_pGroup && code >= ZYL_BUTTON_NORMAL &&
                   code <= ZYL_BUTTON_PRESSED_HIGHLIGHTED) {
            // Pressed (also while the pointer is over it) enables the group, released
            // disables it.
            if (m_pToggle->IsChecked())
                m_pGroup->Enable();
            else
                m_pGroup->Disable();
        }
    } else if (type == ZYL_NOTIFY_SCROLLBAR) {
        if (sender == m_pScrollBar && m_pFileList)
            m_pFileList->GotoLine(code);
    } else if (type == ZYL_NOTIFY_LISTBOX) {
        if (!ZYL_CHECK(sender == m_pFileList) || !m_pFileList)
            return;
        // A notification without a valid row must not reach GetString.
        if (code < 0 || code >= m_pFileList->GetCount())
            return;
        CxString entry;
        m_pFileList->GetString(code, entry);
        const int n = entry.GetLength();
        // A folder row must lie in the folder part and carry both brackets. Docs in brackets has
        // length 6, so Mid(1, 4) yields Docs.
        if (code < m_nFolders && n >= 2 && entry[0] == '<' && entry[n - 1] == '>') {
            CxString name = entry.Mid(1, n - 2);
            if (name.Compare("..") == 0)
                GoUp();
            else
                m_cPath += name + "\\";
            // Unlike EnterFolder, this leaves the name field alone, so a typed name survives a
            // change of folder by mouse.
            FillList();
        } else if (m_pNameField) {
            m_pNameField->SetText(entry);
        }
    }
}

// ---------------------------------------------------------------------------------------

ERROR_CODE ZylFileDialog(const CxString& startFolder, CxString& result, long mode)
{
    // Emptied first so that the early returns hand back no name. startFolder is read only later,
    // so the two arguments must be different strings.
    result = "";
    if (!CxDisplayObject::GetRoot() || !CxDisplayObject::GetScreenSurface() || !CxWindowApp::GetWindowApp())
        return ERR_UNKNOWN;
    std::unique_ptr<CxFileDialog> dialog(ZYL_NEW CxFileDialog());
    if (!dialog)
        return ERR_MEMORY;
    dialog->Create(CxRect(0, 0, ZYL_FILEDLG_WIDTH - 1, ZYL_FILEDLG_HEIGHT - 1), nullptr, 0);
    dialog->SetMode(mode);
    dialog->SetPriority(0);
    // The folder must be set before FillList, which reads it, and the list is filled before the
    // window is shown.
    dialog->SetPath(startFolder);
    dialog->CenterOnParent();
    dialog->FillList();
    dialog->ShowWindow();
    dialog->DoModal();
    dialog->HideWindow();
    // Copied out while the dialog still exists; the unique_ptr deletes it on return.
    dialog->GetFileName(result);
    return dialog->GetErrorCode();
}

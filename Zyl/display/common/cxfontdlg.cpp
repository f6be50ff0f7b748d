// The font dialog: face list, size steps, sample and strip export.
#include "cxfontdlg.h"
#include "cxbitmap.h"
#include "cxcursor.h"
#include "cxdisapp.h"
#include "cxfildlg.h"
#include "cxfont.h"
#include "zylprint.h"

#include <memory>

namespace {

// Lets the user pick a font face and size while a sample line shows the result. The state is
// m_cFaceName and m_nSize, plus m_nSampleFontId for the font built from them. A click in the list
// or a size step leads through MakeSample, which drops the old font, renders a strip and builds a
// new font from it, while Export renders a separate strip and saves it. The constructor fills the
// face list once through a GDI callback. ZylFontDialog runs the dialog and reads face and size
// after the modal loop, before the dialog is destroyed.
const char* const SAMPLE_TEXT = "AaBbCcDdEeFfGgHhIiJjKk";

enum : long {
    FIELD_TEXT_HEIGHT = 12,
    LIST_ITEM_HEIGHT = 14,
    // Two characters are enough for the largest size, 30, and keep the number read back at 99 or
    // less.
    SIZE_FIELD_LENGTH = 2,
    STEP_BUTTON_WIDTH = 30,
    STEP_BUTTON_HEIGHT = 20,
};

// The number the text starts with (its leading decimal digits), 0 when it has none. The
// size field holds at most two characters, so this never overflows.
long LeadingNumber(const char* text)
{
    // Stops at the first character that is no digit: "1a" gives 1, and "a1" or a null text gives
    // 0.
    long n = 0;
    for (const char* p = text; p && *p >= '0' && *p <= '9'; ++p)
        n = n * 10 + (*p - '0');
    return n;
}

void SetupField(CxCommonEditText& field, const CxRect& rect, CxDisplayObject* parent)
{
    // The id is 0 for these controls, so OnNotify tells senders apart by address. Showing the
    // field is left to the caller.
    field.Create(rect, parent, 0);
    field.SetFont(CxFont::GetDefaultFontId());
    field.SetTextColor(ZYL_COLOR_TEXT);
    field.SetLineHeight(FIELD_TEXT_HEIGHT);
}

void SetupButton(CxCommonButton& button, long x, long y, long cx, long cy, const char* label,
                 CxDisplayObject* parent)
{
    button.Create(x, y, cx, cy, parent, 0);
    button.SetLabel(CxString(label));
}

}   // namespace

// ---------------------------------------------------------------------------------------
// Construction

CxFontDialog::CxFontDialog()
    : m_nSize(ZYL_FONTDLG_DEFAULT_SIZE), m_nSampleFontId(-1)
{
    SetupButton(m_cSelect, 310, 33, ZYL_COMMON_BUTTON_WIDTH, ZYL_COMMON_BUTTON_HEIGHT, "Select", this);
    SetupButton(m_cCancel, 310, 70, ZYL_COMMON_BUTTON_WIDTH, ZYL_COMMON_BUTTON_HEIGHT, "Cancel", this);
    SetupButton(m_cExport, 310, 170, ZYL_COMMON_BUTTON_WIDTH, ZYL_COMMON_BUTTON_HEIGHT, "Export", this);

    SetupField(m_cFaceField, CxRect(10, 37, 304, 54), this);

    m_cSample.Create(CxRect(10, 220, 304, 295), this, 0);
    // The sample begins in the built-in font, as no face has been picked and m_nSampleFontId is
    // -1.
    m_cSample.SetFont(-1);
    m_cSample.SetTextColor(ZYL_COLOR_TEXT);
    m_cSample.SetLineHeight((short)m_nSize);
    m_cSample.SetText(CxString(SAMPLE_TEXT));

    m_cFaceList.Create(CxRect(10, 60, 304, 219), this, 0);
    m_cFaceList.SetFont(CxFont::GetDefaultFontId());
    m_cFaceList.SetTextColor(ZYL_COLOR_BLACK);
    m_cFaceList.SetSelTextColor(ZYL_COLOR_WHITE);
    m_cFaceList.SetSelBackColor(ZYL_COLOR_HIGHLIGHT);
    m_cFaceList.SetLineHeight(FIELD_TEXT_HEIGHT);
    m_cFaceList.SetItemHeight(LIST_ITEM_HEIGHT);

    m_cScrollBar.Create(CxRect(288, 62, 302, 218), this, 0);

    SetupField(m_cSizeField, CxRect(310, 245, 340, 265), this);
    m_cSizeField.SetMaxLength(SIZE_FIELD_LENGTH);
    CxString sizeText;
    sizeText.Format("%d", (int)m_nSize);
    m_cSizeField.SetText(sizeText);

    SetupButton(m_cSizeUp, 345, 235, STEP_BUTTON_WIDTH, STEP_BUTTON_HEIGHT, "/\\", this);
    SetupButton(m_cSizeDown, 345, 260, STEP_BUTTON_WIDTH, STEP_BUTTON_HEIGHT, "\\/", this);

    // Every face of the screen, each once.
    ZylWindowDC dc(nullptr);
    // Without a screen context the list stays empty, but the face field can still be typed into.
    if (dc) {
        LOGFONTA pattern = {};
        // DEFAULT_CHARSET with an empty face name asks GDI for the faces of all character sets. A
        // face may then be reported once per set, which is why the callback looks for duplicates.
        pattern.lfCharSet = DEFAULT_CHARSET;
        EnumFontFamiliesExA(dc.Get(), &pattern, (FONTENUMPROCA)ZylEnumFontProc, (LPARAM)&m_cFaceList, 0);
    }

    // The bar scrolls the list a page at a time over every face.
    m_cFaceList.RecalcPageSize();
    m_cScrollBar.SetPageStep(m_cFaceList.GetPageSize());
    m_cScrollBar.SetRange(0, m_cFaceList.GetCount() - 1);

    m_cSelect.ShowWindow();
    m_cCancel.ShowWindow();
    m_cExport.ShowWindow();
    m_cFaceField.ShowWindow();
    m_cSample.ShowWindow();
    m_cFaceList.ShowWindow();
    m_cScrollBar.ShowWindow();
    m_cSizeField.ShowWindow();
    m_cSizeUp.ShowWindow();
    m_cSizeDown.ShowWindow();
}

CxFontDialog::~CxFontDialog()
{
    // The destructor body runs before the members are destroyed, so m_cSample can still be told to
    // let go of the font.
    DropSampleFont();
}

void CxFontDialog::DropSampleFont()
{
    // The sample lets go of the font before it goes.
    if (m_nSampleFontId != -1) {
        m_cSample.SetFont(-1);
        CxFont::DeleteFont(m_nSampleFontId);
        // Back to -1 so that a second call finds nothing to delete.
        m_nSampleFontId = -1;
    }
}

int CALLBACK ZylEnumFontProc(const LOGFONTA* logFont, const TEXTMETRICA*, DWORD, LPARAM param)
{
    // The cast demands that param be the address of a text list box.
    CxTextListBox* list = reinterpret_cast<CxTextListBox*>(param);
    // Returning 1 even here only skips the face; 0 would end the enumeration.
    if (!logFont || !list || !CxObject::IsValidObject(list))
        return 1;
    // A face name is at most LF_FACESIZE bytes with its terminator; never read past them.
    char face[LF_FACESIZE + 1] = {};
    lstrcpynA(face, logFont->lfFaceName, LF_FACESIZE);
    if (!face[0])
        return 1;
    const CxString name(face);
    // The first report of a face puts it in the list, and later ones for other character sets are
    // skipped.
    if (list->FindString(name) == -1)
        list->AddString(name);
    return 1;
}

// ---------------------------------------------------------------------------------------
// Results

void CxFontDialog::GetFaceName(CxString& out)
{
    ZYL_VALIDATE_VOID();
    out = m_cFaceName;
}

long CxFontDialog::GetSize()
{
    ZYL_VALIDATE_RET(0);
    return m_nSize;
}

// ---------------------------------------------------------------------------------------
// The sample

CxBitmap* CxFontDialog::RenderStrip(const CxString& face, long size)
{
    // Virtual, so a derived dialog can supply its own strip. The callers accept null and differ in
    // ownership: MakeSample gives the strip to CxFont, ExportStrip deletes it.
    return ZylCreateFontBitmap(face, size);
}

void CxFontDialog::MakeSample()
{
    // The old font goes first, because m_nSampleFontId is overwritten below and its font could
    // then no longer be deleted.
    DropSampleFont();
    // The font takes the strip over, and deletes it when it cannot be built from it. A face
    // that gives no font leaves the sample in the built-in font.
    CxBitmap* strip = RenderStrip(m_cFaceName, m_nSize);
    long id = -1;
    // The id is set back on failure so that whatever the call left in it is never used or deleted
    // as a font.
    if (strip && CxFont::CreateFont(strip, &id) != ERR_NONE)
        id = -1;
    m_nSampleFontId = id;
    ShowSample();
}

void CxFontDialog::ShowSample()
{
    m_cSample.SetFont(m_nSampleFontId);   // -1: the built-in font
    // The line height follows the size even in the built-in font, so a step has an effect before a
    // face is picked.
    m_cSample.SetLineHeight((short)m_nSize);
    m_cSample.Show();
}

void CxFontDialog::StepSize(long delta)
{
    // The typed number counts, not m_nSize, so a step starts from what the user sees in the field.
    long size = LeadingNumber(m_cSizeField.GetText());
    if (size < ZYL_FONTDLG_MIN_SIZE)
        size = ZYL_FONTDLG_MIN_SIZE;
    if (size > ZYL_FONTDLG_MAX_SIZE)
        size = ZYL_FONTDLG_MAX_SIZE;
    // Tested after the clamping. An empty field gives 0, then 6, and a step up makes 7; "99" is
    // brought down to 30, where a step up would give 31 and is left out.
    if (size + delta >= ZYL_FONTDLG_MIN_SIZE && size + delta <= ZYL_FONTDLG_MAX_SIZE)
        size += delta;

    CxString text;
    text.Format("%d", (int)size);
    // The field is rewritten when its text differs from the result, so "07" turns into plain
    // digits even if the size is unchanged.
    if (m_cSizeField.GetText() != text)
        m_cSizeField.SetText(text);
    // With the size unchanged, as at the end of the range, the current sample font is still right
    // and is not rendered again.
    if (size == m_nSize)
        return;
    m_nSize = size;
    // Without a face there is nothing to render, so only the line height is brought up to date.
    if (!m_cFaceName.IsEmpty())
        MakeSample();
    else
        ShowSample();
}

// ---------------------------------------------------------------------------------------
// Export

ERROR_CODE CxFontDialog::ExportStrip(const CxString& name)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_cFaceName.IsEmpty() || name.IsEmpty())
        return ERR_UNKNOWN;
    // A fresh strip is rendered, since the sample's own strip was handed over to CxFont; the
    // unique_ptr deletes this one after saving.
    std::unique_ptr<CxBitmap> strip(RenderStrip(m_cFaceName, m_nSize));
    if (!strip)
        return ERR_UNKNOWN;
    return strip->Save(name, ZYL_BITMAP_BYTYPE);
}

void CxFontDialog::Export()
{
    // Tested before the file dialog opens, so the user is not asked for a name that could not be
    // used. Text merely typed into the face field does not count until it is taken.
    if (m_cFaceName.IsEmpty())
        return;
    CxString name;
    // Save mode without the must-exist flag lets Enter confirm a new file name. An error or a
    // cancelled dialog ends the export here.
    if (ZylFileDialog(CxString(""), name, ZYL_FILEDLG_SAVE) != ERR_NONE || name.IsEmpty())
        return;
    ExportStrip(name);
}

// ---------------------------------------------------------------------------------------
// Input

void CxFontDialog::OnNotify(long type, CxDisplayObject* sender, long code, long param)
{
    ZYL_VALIDATE_VOID();
    (void)param;
    switch (type) {
    case ZYL_NOTIFY_BUTTON:
        if (code != ZYL_BUTTON_CLICKED)
            break;
        if (sender == &m_cSelect) {
            // The typed text is taken as it stands, without a check against the list.
            m_cFaceName = m_cFaceField.GetText();
            EndModal();
        } else if (sender == &m_cCancel) {
            EndModal();
        } else if (sender == &m_cExport) {
            Export();
        } else if (sender == &m_cSizeUp) {
            StepSize(1);
        } else if (sender == &m_cSizeDown) {
            StepSize(-1);
        }
        break;
    case ZYL_NOTIFY_SCROLLBAR:
        if (sender == &m_cScrollBar)
            m_cFaceList.GotoLine(code);
        break;
    case ZYL_NOTIFY_LISTBOX:
        // The row is checked first, so a notification without a valid row leaves face and sample
        // alone.
        if (sender == &m_cFaceList && code >= 0 && code < m_cFaceList.GetCount()) {
            CxString face;
            m_cFaceList.GetString(code, face);
            // The name must be stored before MakeSample, which renders from m_cFaceName. It is
            // taken at once, so a later Cancel still hands back this face.
            m_cFaceName = face;
            m_cFaceField.SetText(face);
            MakeSample();
        }
        break;
    default:
        break;
    }
}

void CxFontDialog::SyncScrollBar()
{
    // The bar is touched only when the list's top row has really changed.
    if (m_cScrollBar.GetPos() != m_cFaceList.GetTopIndex())
        m_cScrollBar.SetPos(m_cFaceList.GetTopIndex());
}

void CxFontDialog::OnKeyDown(long key, long repeat)
{
    ZYL_VALIDATE_VOID();
    switch (key) {
    case 13:   // Enter
        m_cFaceName = m_cFaceField.GetText();
        EndModal();
        // The closing keys return at once; only the keys that move the list go on to SyncScrollBar
        // below.
        return;
    case ZYL_KEY_ESCAPE:
    case ZYL_KEY_ALT_F4:
        EndModal();
        return;
    case ZYL_KEY_UP:
        m_cFaceList.LineUp();
        break;
    case ZYL_KEY_DOWN:
        m_cFaceList.LineDown();
        break;
    case ZYL_KEY_PAGEUP:
        m_cFaceList.PageUp();
        break;
    case ZYL_KEY_PAGEDOWN:
        m_cFaceList.PageDown();
        break;
    case ZYL_KEY_HOME:
        m_cFaceList.Home();
        break;
    case ZYL_KEY_END:
        m_cFaceList.End();
        break;
    default:
        // Keys the dialog does not use itself go to the base class.
        CxCommonDialog::OnKeyDown(key, repeat);
        return;
    }
    SyncScrollBar();
}

void CxFontDialog::OnMouseMove(unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    CxCursor::SetCursor(ZYL_CURSOR_ARROW);
    CxCommonDialog::OnMouseMove(keys, point);
}

void CxFontDialog::OnSetFocus()
{
    ZYL_VALIDATE_VOID();
    m_cFaceField.SetFocus();
}

// ---------------------------------------------------------------------------------------

ERROR_CODE ZylFontDialog(CxString& faceName, long* size)
{
    // Nothing to show it on: the answer of a dialog cancelled at once, and an error.
    if (!CxDisplayObject::GetRoot() || !CxDisplayObject::GetScreenSurface() || !CxWindowApp::GetWindowApp()) {
        // Both results are set before the error is returned, so the caller never reads stale
        // values; size may be null.
        faceName = "";
        if (size)
            *size = ZYL_FONTDLG_DEFAULT_SIZE;
        return ERR_UNKNOWN;
    }
    // The constructor already makes the controls and fills the face list, so only the dialog's own
    // window remains to be created and placed.
    std::unique_ptr<CxFontDialog> dialog(ZYL_NEW CxFontDialog);
    if (!dialog) {
        ZylReportError(ERR_MEMORY, "Could not allocate a new CxFontDialog");
        return ERR_MEMORY;
    }
    dialog->Create(CxRect(0, 0, ZYL_FONTDLG_WIDTH - 1, ZYL_FONTDLG_HEIGHT - 1), nullptr, 0);
    dialog->SetPriority(0);
    dialog->CenterOnParent();
    dialog->ShowWindow();
    dialog->DoModal();
    dialog->HideWindow();
    // Read whichever way the dialog was closed: a cancelled one returns the face last taken and
    // the current size.
    dialog->GetFaceName(faceName);
    if (size)
        *size = dialog->GetSize();
    return dialog->GetErrorCode();
}

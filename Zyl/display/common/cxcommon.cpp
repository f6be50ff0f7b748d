// Common-look widgets: bevels, button strips, the built-in radio and check images, and the
// common-look control classes.
#include "cxcommon.h"

#include "cxfont.h"
#include "cxlifewatch.h"
#include "cxsurf.h"
#include "cxsurfk.h"

#include <memory>

namespace {

// The built-in images as letters, one string per row and frame (K 0, G 7, D 248, W 255).
// Frames 0 and 2 are the empty look, 1 and 3 the marked look, 4 the disabled look.
const char* const s_aRadioRows[ZYL_COMMON_MARK_SIZE][3] = {
    {"GGGGDDDDGGGG", "GGGGDDDDGGGG", "GGGGDDDDGGGG"},
    {"GGDDKKKKDDGG", "GGDDKKKKDDGG", "GGDDKKKKDDGG"},
    {"GDKKWWWWKKWG", "GDKKWWWWKKWG", "GDKKGGGGKKWG"},
    {"GDKWWWWWWGWG", "GDKWWWWWWGWG", "GDKGGGGGGGWG"},
    {"DKWWWWWWWWGW", "DKWWWKKWWWGW", "DKGGGGGGGGGW"},
    {"DKWWWWWWWWGW", "DKWWKKKKWWGW", "DKGGGGGGGGGW"},
    {"DKWWWWWWWWGW", "DKWWKKKKWWGW", "DKGGGGGGGGGW"},
    {"DKWWWWWWWWGW", "DKWWWKKWWWGW", "DKGGGGGGGGGW"},
    {"GDKWWWWWWGWG", "GDKWWWWWWGWG", "GDKGGGGGGGWG"},
    {"GDGGWWWWGGWG", "GDGGWWWWGGWG", "GDGGGGGGGGWG"},
    {"GGWWGGGGWWGG", "GGWWGGGGWWGG", "GGWWGGGGWWGG"},
    {"GGGGWWWWGGGG", "GGGGWWWWGGGG", "GGGGWWWWGGGG"},
};

const char* const s_aCheckRows[ZYL_COMMON_MARK_SIZE][3] = {
    {"DDDDDDDDDDDW", "DDDDDDDDDDDW", "DDDDDDDDDDDW"},
    {"DKKKKKKKKKGW", "DKKKKKKKKKGW", "DKKKKKKKKKGW"},
    {"DKWWWWWWWWGW", "DKWWWWWWWWGW", "DKGGGGGGGGGW"},
    {"DKWWWWWWWWGW", "DKWWWWWWWKGW", "DKGGGGGGGGGW"},
    {"DKWWWWWWWWGW", "DKWWWWWWKKGW", "DKGGGGGGGGGW"},
    {"DKWWWWWWWWGW", "DKWKWWWKKKGW", "DKGGGGGGGGGW"},
    {"DKWWWWWWWWGW", "DKWKKWKKKWGW", "DKGGGGGGGGGW"},
    {"DKWWWWWWWWGW", "DKWKKKKKWWGW", "DKGGGGGGGGGW"},
    {"DKWWWWWWWWGW", "DKWWKKKWWWGW", "DKGGGGGGGGGW"},
    {"DKWWWWWWWWGW", "DKWWWKWWWWGW", "DKGGGGGGGGGW"},
    {"DGGGGGGGGGGW", "DGGGGGGGGGGW", "DGGGGGGGGGGW"},
    {"WWWWWWWWWWWW", "WWWWWWWWWWWW", "WWWWWWWWWWWW"},
};

const long kStripFrames = ZYL_BUTTON_NUM_STATES;
const long kStripWidth = ZYL_COMMON_MARK_SIZE * kStripFrames;
const long kStripBytes = kStripWidth * ZYL_COMMON_MARK_SIZE;

BYTE LetterColor(char c)
{
    switch (c) {
    case 'K':
        return (BYTE)ZYL_COLOR_BLACK;
    case 'G':
        return (BYTE)ZYL_COLOR_FACE;
    case 'D':
        return (BYTE)ZYL_COLOR_SHADE;
    default:
        return (BYTE)ZYL_COLOR_WHITE;
    }
}

// The 720-byte strip of one grid: frame f of row y from the grid's column for that look.
struct MarkStrip {
    BYTE aPixels[kStripBytes];
    explicit MarkStrip(const char* const (*rows)[3])
    {
        static const int kLook[kStripFrames] = {0, 1, 0, 1, 2};
        for (long y = 0; y < ZYL_COMMON_MARK_SIZE; ++y)
            for (long f = 0; f < kStripFrames; ++f)
                for (long x = 0; x < ZYL_COMMON_MARK_SIZE; ++x)
                    aPixels[y * kStripWidth + f * ZYL_COMMON_MARK_SIZE + x] = LetterColor(rows[y][kLook[f]][x]);
    }
};

typedef std::unique_ptr<CxDrawSurface> SurfacePtr;

// A new 8-bit surface, or null (a surface that could not get its pixels goes again).
CxDrawSurface* NewSurface(long width, long height)
{
    if (width < 1 || height < 1)
        return nullptr;
    SurfacePtr s(ZYL_NEW CxDrawSurface(width, height, 8));
    if (s && s->ErrorOccurred())
        return nullptr;
    return s.release();
}

// A new surface holding one of the built-in strips.
CxDrawSurface* NewMarkSurface(const BYTE* pixels)
{
    SurfacePtr s(NewSurface(kStripWidth, ZYL_COMMON_MARK_SIZE));
    if (!s)
        return nullptr;
    {
        // The lock ends before the surface can go.
        ZylSurfaceLock lock(s.get());
        if (!lock.Ok())
            return nullptr;
        ZylCopyRect8(lock.Bits(), s->GetPitch(), pixels, kStripWidth, kStripWidth, ZYL_COMMON_MARK_SIZE);
    }
    return s.release();
}

// Gives a latching or toggle button a new surface of one of the built-in strips.
void SetMarkStrip(CxButton* button, const BYTE* pixels)
{
    CxDrawSurface* strip = NewMarkSurface(pixels);
    if (strip)
        button->SetImage(strip, (short)kStripFrames);
}

// A square thumb: 248 with a light top row and left column, a dark right column and
// bottom row.
CxDrawSurface* NewThumb(long size)
{
    CxDrawSurface* s = NewSurface(size, size);
    if (!s)
        return nullptr;
    s->FillRect(nullptr, ZYL_COLOR_SHADE);
    s->DrawLine(0, 0, size - 1, 0, ZYL_COLOR_WHITE);
    s->DrawLine(0, 0, 0, size - 1, ZYL_COLOR_WHITE);
    s->DrawLine(size - 1, 0, size - 1, size - 1, ZYL_COLOR_BLACK);
    s->DrawLine(0, size - 1, size - 1, size - 1, ZYL_COLOR_BLACK);
    return s;
}

// The track: a one-pixel chequer of 255 and 7 with 255 at the top-left corner.
CxDrawSurface* NewTrack(long width, long height)
{
    SurfacePtr s(NewSurface(width, height));
    if (!s)
        return nullptr;
    {
        // The lock ends before the surface can go.
        ZylSurfaceLock lock(s.get());
        if (!lock.Ok())
            return nullptr;
        BYTE* bits = lock.Bits();
        const long pitch = s->GetPitch();
        for (long y = 0; y < height; ++y) {
            BYTE* row = bits + (ptrdiff_t)y * pitch;
            for (long x = 0; x < width; ++x)
                row[x] = ((x ^ y) & 1) ? (BYTE)ZYL_COLOR_FACE : (BYTE)ZYL_COLOR_WHITE;
        }
    }
    return s.release();
}

// The label colour and text rectangle of each button state.
struct StateLook {
    bool bSunken;
    long nTextColor;
};
const StateLook s_aLooks[kStripFrames] = {
    {false, ZYL_COLOR_BLACK},       // normal
    {true, ZYL_COLOR_BLACK},        // pressed
    {false, ZYL_COLOR_HIGHLIGHT},   // highlighted
    {true, ZYL_COLOR_HIGHLIGHT},    // pressed and highlighted
    {false, ZYL_COLOR_SHADE},       // disabled
};

// Frame s of a strip of frames w wide and h high, and the rectangle its label is centred in.
CxRect FrameRect(long s, long w, long h)
{
    return CxRect(w * s, 0, w * (s + 1) - 1, h - 1);
}
CxRect LabelRect(long s, long w, long h)
{
    CxRect r = FrameRect(s, w, h);
    if (s_aLooks[s].bSunken) {
        r.left += 4;
        r.top += 4;
    }
    return r;
}

// An arrow button strip of a size by size square: a button image whose label is the arrow
// code's one glyph in the built-in font.
CxDrawSurface* NewArrow(long size, long code)
{
    const char label[2] = {(char)code, '\0'};
    return ZylMakeButtonImage(CxRect(0, 0, size - 1, size - 1), CxString(label));
}

// A part surface the bar was offered: deleted when the part that should hold it did not
// take it.
void DropIfNotTaken(CxDrawSurface* surface, const CxSprite* holder)
{
    if (surface && (!holder || holder->GetImage() != surface))
        delete surface;
}

// The parts of a common scroll bar: arrows, thumb and track. Each part that cannot be made
// is left out; a surface that no part took is deleted. The arrow loaders are virtual: a
// vertical bar places them as its up and down arrows. The new thumb may move the position,
// which the bar's parent hears of: a bar deleted then (with the thumb it took) is not
// touched again, and FALSE tells so.
BOOL BuildScrollParts(CxScrollBar* bar, long square, long width, long height, long backCode, long forwardCode)
{
    if (square < 1)
        return TRUE;
    CxLifeWatch alive(bar);
    if (CxDrawSurface* back = NewArrow(square, backCode)) {
        bar->LoadLeftButton(back);
        DropIfNotTaken(back, bar->GetBackButton());
    }
    if (CxDrawSurface* forward = NewArrow(square, forwardCode)) {
        bar->LoadRightButton(forward);
        DropIfNotTaken(forward, bar->GetForwardButton());
    }
    if (CxDrawSurface* thumb = NewThumb(square)) {
        bar->LoadThumb(thumb);
        if (!alive.IsAlive())
            return FALSE;
        DropIfNotTaken(thumb, bar->GetThumb());
    }
    CxDrawSurface* track = NewTrack(width, height);
    if (track)
        bar->SetImage(track, 1);
    return TRUE;
}

// Replaces a sprite's image with a new surface of a bevel look, when one can be made.
void SetBevelImage(CxSprite* sprite, CxDrawSurface* surface)
{
    if (surface)
        sprite->SetImage(surface, 1);
}

}   // namespace

// ---------------------------------------------------------------------------------------
// Free functions

void ZylDrawBevel(CxDrawSurface* surface, const CxRect& rect, long face, long outerLight, long outerDark,
                  long innerLight, long innerDark)
{
    if (!surface)
        return;
    if (!ZYL_CHECK(CxObject::IsValidObject(surface)))
        return;
    surface->FillRect(&rect, face);
    const long l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    surface->DrawLine(l, t, r, t, outerLight);
    surface->DrawLine(l, t, l, b, outerLight);
    surface->DrawLine(r, t, r, b, outerDark);
    surface->DrawLine(l, b, r, b, outerDark);
    surface->DrawLine(l + 1, t + 1, r - 1, t + 1, innerLight);
    surface->DrawLine(l + 1, t + 1, l + 1, b - 1, innerLight);
    surface->DrawLine(r - 1, t + 1, r - 1, b - 1, innerDark);
    surface->DrawLine(l + 1, b - 1, r - 1, b - 1, innerDark);
}

void ZylDrawRaisedBevel(CxDrawSurface* surface, const CxRect& rect)
{
    ZylDrawBevel(surface, rect, ZYL_COLOR_FACE, ZYL_COLOR_FACE, ZYL_COLOR_BLACK, ZYL_COLOR_WHITE, ZYL_COLOR_SHADE);
}

void ZylDrawSunkenBevel(CxDrawSurface* surface, const CxRect& rect)
{
    ZylDrawBevel(surface, rect, ZYL_COLOR_FACE, ZYL_COLOR_SHADE, ZYL_COLOR_WHITE, ZYL_COLOR_BLACK, ZYL_COLOR_FACE);
}

void ZylDrawFieldBevel(CxDrawSurface* surface, const CxRect& rect)
{
    ZylDrawBevel(surface, rect, ZYL_COLOR_WHITE, ZYL_COLOR_SHADE, ZYL_COLOR_WHITE, ZYL_COLOR_BLACK, ZYL_COLOR_FACE);
}

CxFont* ZylGetDefaultFont()
{
    // The built-in font has id 0 in a program that starts its fonts once; after a restart
    // of the font manager it has the id the manager gave it.
    return CxFont::FindFont(CxFont::GetDefaultFontId());
}

CxDrawSurface* ZylMakeButtonImage(const CxRect& rect, const CxString& label)
{
    const long w = rect.Width(), h = rect.Height();
    if (w < 1 || h < 1 || w > 0x7FFFFFFFL / kStripFrames)
        return nullptr;
    CxDrawSurface* strip = NewSurface(w * kStripFrames, h);
    if (!strip)
        return nullptr;
    CxFont* font = ZylGetDefaultFont();
    for (long s = 0; s < kStripFrames; ++s) {
        CxRect frame = FrameRect(s, w, h);
        if (s_aLooks[s].bSunken)
            ZylDrawSunkenBevel(strip, frame);
        else
            ZylDrawRaisedBevel(strip, frame);
        CxRect text = LabelRect(s, w, h);
        if (font && !label.IsEmpty() && !text.IsEmpty())
            CxFont::DrawText(strip, &text, s_aLooks[s].nTextColor, label, ZYL_COMMON_LABEL_FORMAT,
                             ZYL_COMMON_TEXT_HEIGHT, font, ZYL_COMMON_LABEL_KEY, ZYL_COLOR_BLACK);
    }
    return strip;
}

const BYTE* ZylGetRadioImage()
{
    static const MarkStrip s_cRadio(s_aRadioRows);
    return s_cRadio.aPixels;
}

const BYTE* ZylGetCheckImage()
{
    static const MarkStrip s_cCheck(s_aCheckRows);
    return s_cCheck.aPixels;
}

CxDrawSurface* ZylMakeRaisedSurface(long width, long height)
{
    CxDrawSurface* s = NewSurface(width, height);
    ZylDrawRaisedBevel(s, CxRect(0, 0, width - 1, height - 1));
    return s;
}

CxDrawSurface* ZylMakeFieldSurface(long width, long height)
{
    CxDrawSurface* s = NewSurface(width, height);
    ZylDrawFieldBevel(s, CxRect(0, 0, width - 1, height - 1));
    return s;
}

// Every common class's rectangle form of Create.
#define ZYL_COMMON_CREATE_RECT(cls)                                                                \
    ERROR_CODE cls::Create(const CxRect& rect, CxDisplayObject* parent, long id)                   \
    {                                                                                              \
        ZYL_VALIDATE_RET(ERR_ASSERT);                                                              \
        return Create(rect.left, rect.top, rect.Width(), rect.Height(), parent, id);               \
    }

// ---------------------------------------------------------------------------------------
// CxCommonButton

CxCommonButton::CxCommonButton()
{
    SetSize(ZYL_COMMON_BUTTON_WIDTH, ZYL_COMMON_BUTTON_HEIGHT);
}

CxCommonButton::~CxCommonButton() {}

ZYL_COMMON_CREATE_RECT(CxCommonButton)

ERROR_CODE CxCommonButton::Create(long x, long y, long cx, long cy, CxDisplayObject* parent, long id)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxWindow::Create(x, y, cx, cy, parent, id);
    RenderImages();
    return m_errCode;
}

void CxCommonButton::SetLabel(const CxString& label)
{
    ZYL_VALIDATE_VOID();
    m_cLabel = label;
    RenderImages();
    Show();
}

const CxString& CxCommonButton::GetLabel() const
{
    return m_cLabel;
}

ERROR_CODE CxCommonButton::RenderImages()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxDrawSurface* strip = ZylMakeButtonImage(CxRect(0, 0, m_cSize.cx - 1, m_cSize.cy - 1), m_cLabel);
    if (strip) {
        long state = m_nState;
        SetImage(strip, (short)kStripFrames);
        // The new strip shows the frame of the state the button is in.
        if (state >= 0 && state < kStripFrames)
            CxSprite::SetFrame(state);
    }
    return m_errCode;
}

// ---------------------------------------------------------------------------------------
// CxCommonHotButton

CxCommonHotButton::CxCommonHotButton() {}

CxCommonHotButton::~CxCommonHotButton() {}

ZYL_COMMON_CREATE_RECT(CxCommonHotButton)

ERROR_CODE CxCommonHotButton::Create(long x, long y, long cx, long cy, CxDisplayObject* parent, long id)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxWindow::Create(x, y, cx, cy, parent, id);
    SetMarkStrip(this, ZylGetRadioImage());
    return m_errCode;
}

// ---------------------------------------------------------------------------------------
// CxCommonToggleButton

CxCommonToggleButton::CxCommonToggleButton() {}

CxCommonToggleButton::~CxCommonToggleButton() {}

ZYL_COMMON_CREATE_RECT(CxCommonToggleButton)

ERROR_CODE CxCommonToggleButton::Create(long x, long y, long cx, long cy, CxDisplayObject* parent, long id)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxWindow::Create(x, y, cx, cy, parent, id);
    SetMarkStrip(this, ZylGetCheckImage());
    return m_errCode;
}

void CxCommonToggleButton::SetLabel(const CxString& label)
{
    ZYL_VALIDATE_VOID();
    if (label.IsEmpty()) {
        m_cLabelText.HideWindow();
    } else {
        const long w = m_cSize.cx, h = m_cSize.cy;
        if (m_cLabelText.GetParent() != this)
            m_cLabelText.Create(CxRect(ZYL_COMMON_MARK_SIZE, 0, w + ZYL_COMMON_MARK_SIZE - 1, h - 1), this, 0);
        else
            m_cLabelText.SetSize(w, h);
        m_cLabelText.SetFont(CxFont::GetDefaultFontId());
        m_cLabelText.SetFormat(ZYL_COMMON_TOGGLE_LABEL_FORMAT);
        m_cLabelText.SetText(label);
        m_cLabelText.ShowWindow();
    }
    Show();
}

CxString& CxCommonToggleButton::GetLabelText()
{
    return m_cLabelText.GetText();
}

// ---------------------------------------------------------------------------------------
// CxCommonEditText

CxCommonEditText::CxCommonEditText()
{
    SetFont(CxFont::GetDefaultFontId());
}

CxCommonEditText::~CxCommonEditText() {}

ZYL_COMMON_CREATE_RECT(CxCommonEditText)

ERROR_CODE CxCommonEditText::Create(long x, long y, long cx, long cy, CxDisplayObject* parent, long id)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxWindow::Create(x, y, cx, cy, parent, id);
    return m_errCode;
}

ERROR_CODE CxCommonEditText::Draw(CxDrawSurface* dest, const CxRect* clip)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(dest != nullptr))
        return m_errCode;
    if (ErrorOccurred())
        return m_errCode;
    EnsureVisibleCount();
    BuildShownPart();
    if (!clip || clip->IsEmpty() || !IsVisible())
        return m_errCode;
    if (m_bDirty) {
        const long w = m_cSize.cx, h = m_cSize.cy;
        // A field whose size changed gets a surface of its new size (the field is being
        // drawn: the old one goes without invalidating anything).
        if (m_pImage && (m_pImage->GetWidth() != w || m_pImage->GetHeight() != h))
            DropImageQuietly();
        if (!m_pImage && w > 0 && h > 0)
            CreateSurface(w, h, 8);
        if (!m_pFont) {
            ReportError(ERR_UNKNOWN, "No Font specified for draw text.");
            return m_errCode;
        }
        if (m_pImage) {
            long key = m_pFont->GetTransparentColor();
            m_nTransparentColor = key;
            ZylDrawFieldBevel(m_pImage, CxRect(0, 0, w - 1, h - 1));
            CxRect area = GetTextArea();
            if (!area.IsEmpty())
                CxFont::DrawText(m_pImage, &area, m_nTextColor, m_cText, m_lFormat | 0x21, m_nLineHeight, m_pFont,
                                 key, ZYL_COLOR_BLACK);
            m_bDirty = FALSE;
        }
    }
    if (m_pImage) {
        // The field is copied with its key only, whatever blit mode the sprite was given.
        const BLIT_PARAMS kept = m_stBlitParams;
        m_stBlitParams = BLIT_PARAMS();
        BlitImagePart(dest, *clip);
        m_stBlitParams = kept;
    }
    DrawChildren(dest, *clip);
    return m_errCode;
}

// ---------------------------------------------------------------------------------------
// Scroll bars

CxCommonVerticalScrollBar::CxCommonVerticalScrollBar() {}

CxCommonVerticalScrollBar::~CxCommonVerticalScrollBar() {}

ZYL_COMMON_CREATE_RECT(CxCommonVerticalScrollBar)

ERROR_CODE CxCommonVerticalScrollBar::Create(long x, long y, long cx, long cy, CxDisplayObject* parent, long id)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxWindow::Create(x, y, cx, cy, parent, id);
    if (!BuildScrollParts(this, cx, cx, cy, ZYL_COMMON_ARROW_UP, ZYL_COMMON_ARROW_DOWN))
        return ERR_NONE;
    return m_errCode;
}

CxCommonScrollBar::CxCommonScrollBar() {}

CxCommonScrollBar::~CxCommonScrollBar() {}

ZYL_COMMON_CREATE_RECT(CxCommonScrollBar)

ERROR_CODE CxCommonScrollBar::Create(long x, long y, long cx, long cy, CxDisplayObject* parent, long id)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxWindow::Create(x, y, cx, cy, parent, id);
    if (!BuildScrollParts(this, cy, cx, cy, ZYL_COMMON_ARROW_LEFT, ZYL_COMMON_ARROW_RIGHT))
        return ERR_NONE;
    return m_errCode;
}

// ---------------------------------------------------------------------------------------
// CxCommonTextListBox

CxCommonTextListBox::CxCommonTextListBox()
{
    m_nTextColor = ZYL_COLOR_BLACK;
    m_nSelTextColor = ZYL_COLOR_WHITE;
    m_nSelBackColor = ZYL_COLOR_SELECTION;
}

CxCommonTextListBox::~CxCommonTextListBox() {}

ZYL_COMMON_CREATE_RECT(CxCommonTextListBox)

ERROR_CODE CxCommonTextListBox::Create(long x, long y, long cx, long cy, CxDisplayObject* parent, long id)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxWindow::Create(x, y, cx, cy, parent, id);
    SetBevelImage(this, ZylMakeFieldSurface(cx, cy));
    return m_errCode;
}

// ---------------------------------------------------------------------------------------
// CxCommonMenu

CxCommonMenu::CxCommonMenu()
{
    m_nTextColor = ZYL_COLOR_BLACK;
    m_nSelTextColor = ZYL_COLOR_WHITE;
    m_nSelBackColor = ZYL_COLOR_SELECTION;
    m_nDisabledTextColor = ZYL_COLOR_SHADE;
    m_nDisabledShadowColor = ZYL_COLOR_WHITE;
}

CxCommonMenu::~CxCommonMenu() {}

ZYL_COMMON_CREATE_RECT(CxCommonMenu)

ERROR_CODE CxCommonMenu::Create(long x, long y, long cx, long cy, CxDisplayObject* parent, long id)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxWindow::Create(x, y, cx, cy, parent, id);
    SetBevelImage(this, ZylMakeRaisedSurface(cx, cy));
    return m_errCode;
}

void CxCommonMenu::OnSize(const CxSize* newSize)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(newSize != nullptr))
        return;
    SetBevelImage(this, ZylMakeRaisedSurface(newSize->cx, newSize->cy));
}

// ---------------------------------------------------------------------------------------
// CxCommonDialog

CxCommonDialog::CxCommonDialog() {}

CxCommonDialog::~CxCommonDialog() {}

ZYL_COMMON_CREATE_RECT(CxCommonDialog)

ERROR_CODE CxCommonDialog::Create(long x, long y, long cx, long cy, CxDisplayObject* parent, long id)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxWindow::Create(x, y, cx, cy, parent, id);
    if (cx > 0 && cy > 0 && CreateSurface(cx, cy, 8) == ERR_NONE && m_pImage)
        ZylDrawRaisedBevel(m_pImage, CxRect(0, 0, cx - 1, cy - 1));
    return m_errCode;
}

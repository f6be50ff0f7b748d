// One-line edit fields.
#include "cxedit.h"

#include "cxcursor.h"
#include "cxfont.h"
#include "cxlifewatch.h"
#include "cxsurf.h"
#include "cxwinapp.h"

#include <memory>

namespace {

const long CARET_COLOR = 0;        // frame 0: a dark bar
const long CARET_CLEAR = 10;       // frame 1: the transparent colour
const long CARET_WIDTH = 4;        // two frames 2 wide
const long CARET_HEIGHT = 12;
const long IBEAM_CURSOR = 2;

// These are plain ASCII tests, so codes from 128 on count as neither letters nor digits.
bool IsLetter(long c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(long c) { return c >= '0' && c <= '9'; }

} // namespace

CxEditText::CxEditText()
    : m_pCaret(nullptr), m_nMaxLength(DEFAULT_MAX_LENGTH), m_nVisibleCount(-1), m_nCaretIndex(0),
      m_nScrollOffset(0), m_bEnterAccepted(FALSE), m_bPassKeys(FALSE), m_bAlnumOnly(FALSE),
      m_bAlphaOnly(FALSE), m_bEditable(TRUE), m_bFitByPixels(FALSE)
{
    SetType(ZYL_TYPE_EDITTEXT);

    // The unique_ptr owns the surface until the sprite takes it, so both early returns below free
    // it. They also leave m_pCaret null and the timer unset, which is why PlaceCaret and OnTimer
    // test the pointer first.
    std::unique_ptr<CxDrawSurface> surface(ZYL_NEW CxDrawSurface(CARET_WIDTH, CARET_HEIGHT, 8));
    if (!surface || surface->ErrorOccurred()) {
        ReportError(ERR_MEMORY, "Could not allocate a new CxDrawSurface for cursor caret");
        return;
    }
    // Both rectangles include their right and bottom edges: with a width of 4 the bar fills
    // columns 0 and 1 and the clear frame columns 2 and 3.
    CxRect bar(0, 0, CARET_WIDTH / 2 - 1, CARET_HEIGHT - 1);
    CxRect clear(CARET_WIDTH / 2, 0, CARET_WIDTH - 1, CARET_HEIGHT - 1);
    surface->FillRect(&bar, CARET_COLOR);
    surface->FillRect(&clear, CARET_CLEAR);

    m_pCaret = ZYL_NEW CxSprite();
    if (!m_pCaret) {
        ReportError(ERR_MEMORY, "Could not allocate a new CxSprite for cursor caret");
        return;
    }
    m_pCaret->SetImage(surface.release(), 2);   // the caret owns it
    m_pCaret->SetTransparentColor(CARET_CLEAR);
    AddChild(m_pCaret);
    m_pCaret->SetPos(CARET_MARGIN, CARET_MARGIN);
    SetTimer(CARET_TIMER_ID, CARET_INTERVAL, 0, nullptr);
}

CxEditText::~CxEditText()
{
    ZYL_VALIDATE();
    KillTimer(CARET_TIMER_ID);
    delete m_pCaret;
    m_pCaret = nullptr;
}

// ---------------------------------------------------------------------------------------
// Text

void CxEditText::SetText(const CxString& text)
{
    ZYL_VALIDATE_VOID();
    // The filters and the maximum length apply to typed characters; a text set here is taken
    // whole.
    m_cEditText = text;
    // The caret and the offset stay where they were, inside the new text.
    long length = m_cEditText.GetLength();
    // The caret is corrected first because the offset is then held to it: caret 8 and offset 5
    // both become 3 in a new text of 3 characters. An offset past the caret would give the caret a
    // negative place in the shown part.
    if (m_nCaretIndex > length)
        m_nCaretIndex = length;
    if (m_nScrollOffset > m_nCaretIndex)
        m_nScrollOffset = m_nCaretIndex;
    SetDirty();
    if (!NotifyParent())
        return;
    Show();
}

CxString& CxEditText::GetText()
{
    return m_cEditText;
}

void CxEditText::Clear()
{
    ZYL_VALIDATE_VOID();
    m_cEditText = "";
    m_nCaretIndex = 0;
    m_nScrollOffset = 0;
    SetDirty();
    if (!NotifyParent())
        return;
    Show();
}

void CxEditText::SetMaxLength(long n)
{
    ZYL_VALIDATE_VOID();
    // A limit of 0 stops all typing. A text already longer than the new limit is kept; InsertChar
    // just adds nothing to it.
    if (n < 0)
        n = 0;
    m_nMaxLength = n;
}

BOOL CxEditText::NotifyParent()
{
    return ZylNotifyParent(this, ZYL_NOTIFY_EDITTEXT, 0);
}

BOOL CxEditText::PassKeyOn(long key, long repeat)
{
    // The watch lives on the stack and not in the field, so it can still be asked after the
    // parent's handler has deleted the field.
    CxLifeWatch self(this);
    CxText::OnKeyDown(key, repeat);
    return self.IsAlive();
}

// ---------------------------------------------------------------------------------------
// The shown part

void CxEditText::EnsureVisibleCount()
{
    // Without a font the count stays -1, so a later call tries again.
    if (m_nVisibleCount != -1 || !m_pFont)
        return;
    // Stored before measuring, so that a font without a usable width leaves the default in place.
    m_nVisibleCount = DEFAULT_VISIBLE;
    char widest[2] = {(char)m_pFont->GetWidestChar(), 0};
    long w = m_pFont->GetTextWidth(widest);
    if (w <= 0)
        return;
    // Counted in the width the text is drawn into (the field less its margins), so that the
    // last character and a caret after it stand inside the field. The drawing stops after
    // the first glyph that ends at or past the area's last column but one: every glyph but
    // the last must end before that column.
    const long area = GetTextArea().Width();
    // With an area of 100 and a widest glyph of 10 the count is 10, since nine glyphs end at 90,
    // within 98. With a glyph of 1 it drops from 100 to 99, since 99 is more than 98.
    long count = area > 0 ? area / w : 0;
    if (count > 0 && (count - 1) * w > area - 2)
        --count;
    m_nVisibleCount = count;
}

long CxEditText::VisibleCount()
{
    EnsureVisibleCount();
    return m_nVisibleCount == -1 ? DEFAULT_VISIBLE : m_nVisibleCount;
}

long CxEditText::ShownStart() const
{
    // Fitting by pixels shows the leading part of the text, so the scroll offset plays no part
    // there.
    return m_bFitByPixels ? 0 : m_nScrollOffset;
}

void CxEditText::BuildShownPart()
{
    long length = m_cEditText.GetLength();
    CxString shown;
    // This branch also serves pixel fitting while there is no font to measure with. From 12
    // characters, a start of 4 and a count of 10 take the 8 that are left.
    if (!m_bFitByPixels || !m_pFont) {
        long start = ShownStart();
        long count = VisibleCount();
        if (start < length && count > 0)
            shown = m_cEditText.Mid((int)start, (int)(count < length - start ? count : length - start));
    } else if (length > 0) {
        // The longest leading part whose glyphs, one pixel apart, stay inside the area the
        // text is drawn into.
        const char* text = m_cEditText;
        const long area = GetTextArea().Width();
        // The cast to BYTE keeps characters from 128 on from turning into negative codes.
        long x = m_pFont->GetCharWidth((BYTE)text[0]);
        long n = 0;
        if (x < area) {
            n = 1;
            // With an area of 20 and glyphs 6 wide, x goes from 6 to 13; the third glyph would
            // reach 20, so two are shown.
            while (n < length) {
                long next = x + 1 + m_pFont->GetCharWidth((BYTE)text[n]);
                if (next >= area)
                    break;
                x = next;
                ++n;
            }
        }
        shown = m_cEditText.Left((int)n);
    }
    // The string is assigned directly because SetText is overridden here: it would replace the
    // whole edited text and notify the parent. An unchanged part leaves the field's dirty state
    // alone.
    if (!(shown == m_cText)) {
        m_cText = shown;
        SetDirty();
    }
}

long CxEditText::ShownWidth(long n) const
{
    if (!m_pFont || n <= 0)
        return 0;
    // A caret beyond the shown part is thus measured at the end of that part.
    if (n > m_cText.GetLength())
        n = m_cText.GetLength();
    CxString part = m_cText.Left((int)n);
    return m_pFont->GetTextWidth(part);
}

ERROR_CODE CxEditText::Draw(CxDrawSurface* dest, const CxRect* clip)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    EnsureVisibleCount();
    BuildShownPart();
    return CxText::Draw(dest, clip);
}

void CxEditText::PlaceCaret()
{
    if (!m_bEditable || !m_pCaret || !m_pFont)
        return;
    // Caret 7 with offset 5 stands after two shown characters. The width comes from m_cText, so
    // BuildShownPart has to run before this.
    long before = m_nCaretIndex - ShownStart();
    m_pCaret->MoveTo(ShownWidth(before) + CARET_MARGIN, CARET_MARGIN, ZYL_ANCHOR_TOPLEFT);
}

// ---------------------------------------------------------------------------------------
// Keys

BOOL CxEditText::Allows(long key) const
{
    // With both filters on a key must pass both, which leaves letters only.
    if (m_bAlnumOnly && !(IsLetter(key) || IsDigit(key)))
        return FALSE;
    if (m_bAlphaOnly && !IsLetter(key))
        return FALSE;
    return TRUE;
}

void CxEditText::InsertChar(char c)
{
    // The default maximum, 0x7FFF, is above what a CxString holds, so the string's own limit
    // decides then.
    long limit = m_nMaxLength < CxString::MAX_LENGTH ? m_nMaxLength : (long)CxString::MAX_LENGTH;
    if (m_cEditText.GetLength() >= limit)
        return;
    int at = (int)m_nCaretIndex;
    CxString text = m_cEditText.Left(at);
    text += c;
    text += m_cEditText.Mid(at);
    m_cEditText = text;
    // Tested before the caret moves: with 10 visible, offset 0 and caret 10, the offset becomes 1
    // and the caret 11, still 10 places into the shown part.
    if (m_nCaretIndex == m_nScrollOffset + VisibleCount())
        ++m_nScrollOffset;
    ++m_nCaretIndex;
}

void CxEditText::OnKeyDown(long key, long repeat)
{
    ZYL_VALIDATE_VOID();
    long length = m_cEditText.GetLength();
    long visible = VisibleCount();
    // Marks a key meant for the parent. It stays FALSE with pass keys on, because the later call
    // then sends every key and the parent would get this one twice. It also stays FALSE in a field
    // that is not editable.
    BOOL passOn = FALSE;

    if (m_bEditable) {
        switch (key) {
        case ZYL_KEY_LEFT:
        case ZYL_KEY_UP:
            if (m_nCaretIndex > 0) {
                // At the left edge the offset moves along with the caret, so it never passes it.
                // It can't fall below 0 here, as it equals a caret above 0.
                if (m_nCaretIndex == m_nScrollOffset)
                    --m_nScrollOffset;
                --m_nCaretIndex;
            }
            break;
        case ZYL_KEY_RIGHT:
        case ZYL_KEY_DOWN:
            if (m_nCaretIndex < length) {
                if (m_nCaretIndex == m_nScrollOffset + visible - 1)
                    ++m_nScrollOffset;
                ++m_nCaretIndex;
            }
            break;
        case ZYL_KEY_HOME:
            m_nCaretIndex = 0;
            m_nScrollOffset = 0;
            break;
        case ZYL_KEY_END:
            m_nCaretIndex = length;
            // Shows the last full stretch: 25 characters with 10 visible give offset 15. A text
            // that fits starts at 0.
            m_nScrollOffset = length - visible < 0 ? 0 : length - visible;
            break;
        case 8:   // Backspace
            if (length > 0 && m_nCaretIndex > 0) {
                m_cEditText.DeleteMid((int)m_nCaretIndex - 1, 1);
                if (m_nCaretIndex == m_nScrollOffset)
                    --m_nScrollOffset;
                --m_nCaretIndex;
            }
            break;
        case ZYL_KEY_DELETE:
            // The character after the caret goes, so caret and offset stay where they are.
            if (length > 0 && m_nCaretIndex < length)
                m_cEditText.DeleteMid((int)m_nCaretIndex, 1);
            break;
        case 13:   // Enter
            if (m_bEnterAccepted)
                InsertChar((char)13);
            else
                passOn = !m_bPassKeys;
            break;
        case ZYL_KEY_ESCAPE:
            passOn = !m_bPassKeys;
            break;
        default:
            if (key >= 0 && key < 128) {
                if (Allows(key))
                    InsertChar((char)key);
            } else {
                passOn = !m_bPassKeys;
            }
            break;
        }
    }
    // The parent that takes the key (a high-score entry closed on Enter) or hears of it
    // may delete the field: then nothing more of it is touched.
    if (passOn && !PassKeyOn(key, repeat))
        return;
    if (m_bPassKeys && !PassKeyOn(key, repeat))
        return;

    SetDirty();
    // The shown part comes before the caret, which is placed by measuring it. The parent is told
    // last, when text, caret and offset agree.
    BuildShownPart();
    PlaceCaret();
    if (!NotifyParent())
        return;
    Show();
}

// ---------------------------------------------------------------------------------------
// Mouse and caret

void CxEditText::OnLButtonDown(unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    (void)keys;
    SetFocus();
    EnsureVisibleCount();
    if (m_nVisibleCount == 0 || !m_pFont)
        return;
    BuildShownPart();
    long shown = m_cText.GetLength();
    long best = 0;
    long bestDistance = -1;
    // There is one more boundary than there are characters: the last k stands after the final
    // shown one.
    for (long k = 0; k <= shown; ++k) {
        long x = ShownWidth(k) + CARET_MARGIN;
        long d = point.x > x ? point.x - x : x - point.x;
        // A tie keeps the earlier boundary. With boundaries at 3, 13 and 23, a click at 9 picks
        // the second and a click at 8 the first.
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    m_nCaretIndex = ShownStart() + best;
    PlaceCaret();
}

void CxEditText::OnMouseMove(unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    (void)keys;
    (void)point;
    CxCursor::SetCursor(IBEAM_CURSOR);
}

void CxEditText::OnTimer(CxTimerCallBack* timer)
{
    ZYL_VALIDATE_VOID();
    if (!timer || timer->GetID() != CARET_TIMER_ID || !m_pCaret)
        return;
    if (!HasFocus()) {
        m_pCaret->Hide();
        return;
    }
    // The frames alternate between the bar and the transparent one, which makes the blink. Show
    // also brings back a caret hidden while the focus was elsewhere.
    m_pCaret->NextFrame();
    if (m_bEditable)
        m_pCaret->Show();
}

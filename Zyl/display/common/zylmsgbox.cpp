// ZylMessageBox: the library's modal message box in the common look.
#include "zylmsgbox.h"

#include "cxfont.h"
#include "cxwinapp.h"
#include "zylmisc.h"

namespace {

ZYLMESSAGEBOXFUNC g_pMessageBoxFunc = nullptr;

enum : long {
    kInset = 10,           // the text areas' distance from the box's edges
    kTitleTop = 10,
    kTitleHeight = 20,
    kMessageTop = 40,
    kMessageBelow = 80,    // the box's height less the message area's
    kButtonsAbove = 40,    // from the buttons' top to the box's bottom
    kClickCode = 10,
    kKeyEnter = 13,
};

long TextWidth(CxFont* font, const char* text)
{
    return (font && text) ? font->GetTextWidth(text) : 0;
}

// Whether the box can be shown and answered: a scene on a screen and an application to turn
// the frames of the modal loop.
bool CanShowBox()
{
    return CxDisplayObject::GetRoot() != nullptr && CxDisplayObject::GetScreenSurface() != nullptr &&
           CxWindowApp::GetWindowApp() != nullptr;
}

long LibraryMessageBox(const char* title, const char* message, const char* button1, const char* button2,
                       long flags)
{
    if (!CanShowBox())
        return 0;
    ZYL_MSGBOX_LAYOUT layout;
    ZylMessageBoxLayout(title, message, button2 != nullptr, layout);

    // The objects of the call: they go in reverse order (texts, buttons, dialog).
    CxMessageBoxDialog dialog;
    CxCommonButton first;
    CxCommonButton second;
    CxText titleText;
    CxText messageText;

    dialog.Create(0, 0, layout.nWidth, layout.nHeight, nullptr, 0);
    dialog.CenterOnParent();
    // Enter gives the first answer and Escape the last, unless that answer ends the program.
    const long last = layout.nButtons - 1;
    const BOOL lastEnds = (flags & ZYL_MSGBOX_LAST_ENDS) != 0;
    dialog.SetKeyAnswers(lastEnds && last == 0 ? -1 : 0, lastEnds ? -1 : last);

    const long fontId = CxFont::GetDefaultFontId();
    titleText.Create(layout.cTitle, &dialog, 0);
    titleText.SetFont(fontId);
    titleText.SetFormat(ZYL_COMMON_LABEL_FORMAT);
    titleText.SetText(title ? title : "");
    titleText.ShowWindow();

    messageText.Create(layout.cMessage, &dialog, 0);
    messageText.SetFont(fontId);
    messageText.SetFormat(layout.lMessageFormat);
    messageText.SetText(message ? message : "");
    messageText.ShowWindow();

    first.SetPos(layout.aButton[0], ZYL_ANCHOR_TOPLEFT);
    first.SetParent(&dialog);
    first.SetID(0);
    first.SetLabel(button1 ? button1 : "");
    first.ShowWindow();
    if (button2) {
        second.SetPos(layout.aButton[1], ZYL_ANCHOR_TOPLEFT);
        second.SetParent(&dialog);
        second.SetID(1);
        second.SetLabel(button2);
        second.ShowWindow();
    }

    dialog.ShowWindow();
    dialog.DoModal();
    dialog.HideWindow();
    return dialog.GetResult();
}

}   // namespace

void ZylMessageBoxLayout(const char* title, const char* message, BOOL twoButtons, ZYL_MSGBOX_LAYOUT& out)
{
    CxFont* font = CxFont::FindFont(-1);
    const long t = TextWidth(font, title), m = TextWidth(font, message);
    // As wide as the widest text, at least 200 pixels; a box that would be wider than 600
    // is 600 wide and grows in height instead.
    long w = t > m ? t : m;
    if (w < ZYL_MSGBOX_MIN_WIDTH)
        w = ZYL_MSGBOX_MIN_WIDTH;
    long h = ZYL_MSGBOX_HEIGHT;
    if (w > ZYL_MSGBOX_MAX_WIDTH) {
        h = ZYL_MSGBOX_HEIGHT + (w / ZYL_MSGBOX_MAX_WIDTH) * ZYL_MSGBOX_LINE_STEP;
        w = ZYL_MSGBOX_MAX_WIDTH;
    }
    if (h > ZYL_MSGBOX_MAX_HEIGHT)
        h = ZYL_MSGBOX_MAX_HEIGHT;
    // A message with room to spare in the box stays on one line; any other is wrapped.
    const BOOL oneLine = m + ZYL_MSGBOX_ONE_LINE_ROOM <= w;
    // What is drawn on one line (the title, and such a message) must fit inside its area
    // and the text margins: the box widens for it, up to the widest box.
    long need = t + ZYL_MSGBOX_TEXT_INSET;
    if (oneLine && m + ZYL_MSGBOX_TEXT_INSET > need)
        need = m + ZYL_MSGBOX_TEXT_INSET;
    if (need > w)
        w = need < ZYL_MSGBOX_MAX_WIDTH ? need : ZYL_MSGBOX_MAX_WIDTH;
    out.nWidth = w;
    out.nHeight = h;
    out.cTitle.Set(kInset, kTitleTop, w - kInset - 1, kTitleTop + kTitleHeight - 1);
    out.cMessage.Set(kInset, kMessageTop, w - kInset - 1, kMessageTop + (h - kMessageBelow) - 1);
    out.lMessageFormat = oneLine ? (long)ZYL_COMMON_LABEL_FORMAT : (long)ZYL_TEXT_WRAP;
    const long y = h - kButtonsAbove;
    if (twoButtons) {
        out.nButtons = 2;
        out.aButton[0] = CxPoint((w - 180) / 2, y);
        out.aButton[1] = CxPoint((w - 180) / 2 + 100, y);
    } else {
        out.nButtons = 1;
        out.aButton[0] = CxPoint((w - 80) / 2, y);
        out.aButton[1] = CxPoint((w - 80) / 2, y);
    }
}

long ZylMessageBox(const char* title, const char* message, const char* button1, const char* button2, long flags)
{
    long answer = g_pMessageBoxFunc ? g_pMessageBoxFunc(title, message, button1, button2)
                                    : LibraryMessageBox(title, message, button1, button2, flags);
    return answer == 1 && button2 ? 1 : 0;
}

ZYLMESSAGEBOXFUNC ZylSetMessageBoxFunc(ZYLMESSAGEBOXFUNC func)
{
    ZYLMESSAGEBOXFUNC old = g_pMessageBoxFunc;
    g_pMessageBoxFunc = func;
    return old;
}

// ---------------------------------------------------------------------------------------
// CxMessageBoxDialog

CxMessageBoxDialog::CxMessageBoxDialog() : m_nResult(0), m_nEnterAnswer(-1), m_nEscapeAnswer(-1) {}

CxMessageBoxDialog::~CxMessageBoxDialog() {}

void CxMessageBoxDialog::OnNotify(long type, CxDisplayObject* sender, long code, long param)
{
    (void)param;
    ZYL_VALIDATE_VOID();
    if (type != ZYL_NOTIFY_BUTTON || code != kClickCode)
        return;
    if (!ZYL_CHECK(CxObject::IsValidObject(sender)))
        return;
    m_nResult = sender->GetID();
    EndModal();
}

void CxMessageBoxDialog::OnKeyDown(long key, long repeat)
{
    (void)repeat;
    ZYL_VALIDATE_VOID();
    const long answer = key == kKeyEnter ? m_nEnterAnswer : key == ZYL_KEY_ESCAPE ? m_nEscapeAnswer : -1;
    if (answer < 0)
        return;
    m_nResult = answer;
    EndModal();
}

long CxMessageBoxDialog::GetResult()
{
    ZYL_VALIDATE_RET(0);
    return m_nResult;
}

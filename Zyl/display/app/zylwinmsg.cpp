/*
 * Turns raw Windows message data into what the window code and its message spy use: a message
 * number into a printable name, a virtual key or a character into a library key code. The two key
 * functions keep no state and work only from their arguments, and the name lookup reads a constant
 * table, so the calls need no set order. Alt is handled alike on both key paths, as the offset
 * ZYL_KEY_ALT added to the plain code. A virtual key without a translation gives 0, whereas an
 * unknown message number gives the name of message 0.
 */
#include "zylwinmsg.h"
#include "zylkeys.h"

// ---------------------------------------------------------------------------------------
// Message names of the spy

namespace {

// One row of the table; a null pszName marks its end, so a real row must have a name.
struct MessageName {
    const char* pszName;
    UINT nMsg;
};

// The names are padded with blanks to one width, so that text printed after them lines up. Where
// two names share a number the earlier row wins: 0x001A is reported as WM_WININICHANGE and 0x010F
// as WM_IME_COMPOSITION. The WM_NULL row must stay first, since it also serves as the answer for
// unknown numbers.
const MessageName s_aMessageNames[] = {
    {"WM_NULL                   ", 0x0000},
    {"WM_CREATE                 ", 0x0001},
    {"WM_DESTROY                ", 0x0002},
    {"WM_MOVE                   ", 0x0003},
    {"WM_SIZE                   ", 0x0005},
    {"WM_ACTIVATE               ", 0x0006},
    {"WM_SETFOCUS               ", 0x0007},
    {"WM_KILLFOCUS              ", 0x0008},
    {"WM_ENABLE                 ", 0x000A},
    {"WM_SETREDRAW              ", 0x000B},
    {"WM_SETTEXT                ", 0x000C},
    {"WM_GETTEXT                ", 0x000D},
    {"WM_GETTEXTLENGTH          ", 0x000E},
    {"WM_PAINT                  ", 0x000F},
    {"WM_CLOSE                  ", 0x0010},
    {"WM_QUERYENDSESSION        ", 0x0011},
    {"WM_QUIT                   ", 0x0012},
    {"WM_QUERYOPEN              ", 0x0013},
    {"WM_ERASEBKGND             ", 0x0014},
    {"WM_SYSCOLORCHANGE         ", 0x0015},
    {"WM_ENDSESSION             ", 0x0016},
    {"WM_SHOWWINDOW             ", 0x0018},
    {"WM_WININICHANGE           ", 0x001A},
    {"WM_SETTINGCHANGE          ", 0x001A},
    {"WM_DEVMODECHANGE          ", 0x001B},
    {"WM_ACTIVATEAPP            ", 0x001C},
    {"WM_FONTCHANGE             ", 0x001D},
    {"WM_TIMECHANGE             ", 0x001E},
    {"WM_CANCELMODE             ", 0x001F},
    {"WM_SETCURSOR              ", 0x0020},
    {"WM_MOUSEACTIVATE          ", 0x0021},
    {"WM_CHILDACTIVATE          ", 0x0022},
    {"WM_QUEUESYNC              ", 0x0023},
    {"WM_GETMINMAXINFO          ", 0x0024},
    {"WM_PAINTICON              ", 0x0026},
    {"WM_ICONERASEBKGND         ", 0x0027},
    {"WM_NEXTDLGCTL             ", 0x0028},
    {"WM_SPOOLERSTATUS          ", 0x002A},
    {"WM_DRAWITEM               ", 0x002B},
    {"WM_MEASUREITEM            ", 0x002C},
    {"WM_DELETEITEM             ", 0x002D},
    {"WM_VKEYTOITEM             ", 0x002E},
    {"WM_CHARTOITEM             ", 0x002F},
    {"WM_SETFONT                ", 0x0030},
    {"WM_GETFONT                ", 0x0031},
    {"WM_SETHOTKEY              ", 0x0032},
    {"WM_GETHOTKEY              ", 0x0033},
    {"WM_QUERYDRAGICON          ", 0x0037},
    {"WM_COMPAREITEM            ", 0x0039},
    {"WM_COMPACTING             ", 0x0041},
    {"WM_COMMNOTIFY             ", 0x0044},
    {"WM_WINDOWPOSCHANGING      ", 0x0046},
    {"WM_WINDOWPOSCHANGED       ", 0x0047},
    {"WM_POWER                  ", 0x0048},
    {"WM_COPYDATA               ", 0x004A},
    {"WM_CANCELJOURNAL          ", 0x004B},
    {"WM_NOTIFY                 ", 0x004E},
    {"WM_INPUTLANGCHANGEREQUEST ", 0x0050},
    {"WM_INPUTLANGCHANGE        ", 0x0051},
    {"WM_TCARD                  ", 0x0052},
    {"WM_HELP                   ", 0x0053},
    {"WM_USERCHANGED            ", 0x0054},
    {"WM_NOTIFYFORMAT           ", 0x0055},
    {"WM_CONTEXTMENU            ", 0x007B},
    {"WM_STYLECHANGING          ", 0x007C},
    {"WM_STYLECHANGED           ", 0x007D},
    {"WM_DISPLAYCHANGE          ", 0x007E},
    {"WM_GETICON                ", 0x007F},
    {"WM_SETICON                ", 0x0080},
    {"WM_NCCREATE               ", 0x0081},
    {"WM_NCDESTROY              ", 0x0082},
    {"WM_NCCALCSIZE             ", 0x0083},
    {"WM_NCHITTEST              ", 0x0084},
    {"WM_NCPAINT                ", 0x0085},
    {"WM_NCACTIVATE             ", 0x0086},
    {"WM_GETDLGCODE             ", 0x0087},
    {"WM_SYNCPAINT              ", 0x0088},
    {"WM_NCMOUSEMOVE            ", 0x00A0},
    {"WM_NCLBUTTONDOWN          ", 0x00A1},
    {"WM_NCLBUTTONUP            ", 0x00A2},
    {"WM_NCLBUTTONDBLCLK        ", 0x00A3},
    {"WM_NCRBUTTONDOWN          ", 0x00A4},
    {"WM_NCRBUTTONUP            ", 0x00A5},
    {"WM_NCRBUTTONDBLCLK        ", 0x00A6},
    {"WM_NCMBUTTONDOWN          ", 0x00A7},
    {"WM_NCMBUTTONUP            ", 0x00A8},
    {"WM_NCMBUTTONDBLCLK        ", 0x00A9},
    {"WM_KEYDOWN                ", 0x0100},
    {"WM_KEYUP                  ", 0x0101},
    {"WM_CHAR                   ", 0x0102},
    {"WM_DEADCHAR               ", 0x0103},
    {"WM_SYSKEYDOWN             ", 0x0104},
    {"WM_SYSKEYUP               ", 0x0105},
    {"WM_SYSCHAR                ", 0x0106},
    {"WM_SYSDEADCHAR            ", 0x0107},
    {"WM_IME_STARTCOMPOSITION   ", 0x010D},
    {"WM_IME_ENDCOMPOSITION     ", 0x010E},
    {"WM_IME_COMPOSITION        ", 0x010F},
    {"WM_IME_KEYLAST            ", 0x010F},
    {"WM_INITDIALOG             ", 0x0110},
    {"WM_COMMAND                ", 0x0111},
    {"WM_SYSCOMMAND             ", 0x0112},
    {"WM_TIMER                  ", 0x0113},
    {"WM_HSCROLL                ", 0x0114},
    {"WM_VSCROLL                ", 0x0115},
    {"WM_INITMENU               ", 0x0116},
    {"WM_INITMENUPOPUP          ", 0x0117},
    {"WM_MENUSELECT             ", 0x011F},
    {"WM_MENUCHAR               ", 0x0120},
    {"WM_ENTERIDLE              ", 0x0121},
    {"WM_CTLCOLORMSGBOX         ", 0x0132},
    {"WM_CTLCOLOREDIT           ", 0x0133},
    {"WM_CTLCOLORLISTBOX        ", 0x0134},
    {"WM_CTLCOLORBTN            ", 0x0135},
    {"WM_CTLCOLORDLG            ", 0x0136},
    {"WM_CTLCOLORSCROLLBAR      ", 0x0137},
    {"WM_CTLCOLORSTATIC         ", 0x0138},
    {"WM_MOUSEMOVE              ", 0x0200},
    {"WM_LBUTTONDOWN            ", 0x0201},
    {"WM_LBUTTONUP              ", 0x0202},
    {"WM_LBUTTONDBLCLK          ", 0x0203},
    {"WM_RBUTTONDOWN            ", 0x0204},
    {"WM_RBUTTONUP              ", 0x0205},
    {"WM_RBUTTONDBLCLK          ", 0x0206},
    {"WM_MBUTTONDOWN            ", 0x0207},
    {"WM_MBUTTONUP              ", 0x0208},
    {"WM_MBUTTONDBLCLK          ", 0x0209},
    {"WM_PARENTNOTIFY           ", 0x0210},
    {"WM_ENTERMENULOOP          ", 0x0211},
    {"WM_EXITMENULOOP           ", 0x0212},
    {"WM_NEXTMENU               ", 0x0213},
    {"WM_SIZING                 ", 0x0214},
    {"WM_CAPTURECHANGED         ", 0x0215},
    {"WM_MOVING                 ", 0x0216},
    {"WM_POWERBROADCAST         ", 0x0218},
    {nullptr, 0},
};

// A row added or removed must be matched by the count here, or the build stops. The lookup itself
// does not use the count.
static_assert(sizeof(s_aMessageNames) / sizeof(s_aMessageNames[0]) == 136, "135 names and the end");

} // namespace

// The result points at a string literal: it stays valid for the whole run and must not be freed or
// written to.
const char* ZylGetMessageName(UINT msg)
{
    // The end is recognised by the null name and not by the number, because the closing row's 0 is
    // also the number of WM_NULL. The search is linear, so a message missing from the table costs
    // a pass over all the rows.
    for (const MessageName* p = s_aMessageNames; p->pszName; ++p)
        if (p->nMsg == msg)
            return p->pszName;
    // A caller cannot tell an unlisted message from a real WM_NULL by the name; for example 0x0400
    // (WM_USER) comes back as WM_NULL.
    return s_aMessageNames[0].pszName;
}

// ---------------------------------------------------------------------------------------
// Key translation

long ZylTranslateKey(WPARAM virtualKey, long repeat, unsigned long highWord)
{
    // 0 stays as the answer for a key that is not translated here, such as a letter key.
    long key = 0;
    switch (virtualKey) {
    case VK_PAUSE: key = ZYL_KEY_PAUSE; break;
    case VK_END: key = ZYL_KEY_END; break;
    case VK_HOME: key = ZYL_KEY_HOME; break;
    case VK_LEFT: key = ZYL_KEY_LEFT; break;
    case VK_RIGHT: key = ZYL_KEY_RIGHT; break;
    case VK_UP: key = ZYL_KEY_UP; break;
    case VK_DOWN: key = ZYL_KEY_DOWN; break;
    case VK_INSERT: key = ZYL_KEY_INSERT; break;
    case VK_DELETE: key = ZYL_KEY_DELETE; break;
    case VK_PRIOR: key = ZYL_KEY_PAGEUP; break;
    case VK_NEXT: key = ZYL_KEY_PAGEDOWN; break;
    case VK_SCROLL: key = ZYL_KEY_SCROLLLOCK; break;
    default:
        // The function keys are mapped by their distance from F1, which relies on the library
        // codes from ZYL_KEY_F1 on being consecutive: VK_F5 (0x74) less VK_F1 (0x70) gives
        // ZYL_KEY_F1 + 4. F13 and above stay 0.
        if (virtualKey >= VK_F1 && virtualKey <= VK_F12)
            key = ZYL_KEY_F1 + (long)(virtualKey - VK_F1);
        break;
    }
    // KF_ALTDOWN (0x2000) is tested against the upper 16 bits of the message's LPARAM, so the
    // caller must shift them down first. The test of key keeps an untranslated key at 0 with Alt
    // held, instead of turning it into a bare ZYL_KEY_ALT.
    if (key && (highWord & KF_ALTDOWN))
        key += ZYL_KEY_ALT;
    return key;
}

long ZylTranslateChar(WPARAM character, long repeat, unsigned long highWord)
{
    // Only the low 16 bits are the character, so before Alt is added the code lies between 0 and
    // 0xFFFF; 'A' gives 0x41.
    long key = (long)(character & 0xFFFF);
    // Unlike the virtual keys, a character of 0 is not singled out: with Alt down it yields
    // ZYL_KEY_ALT alone.
    if (highWord & KF_ALTDOWN)
        key += ZYL_KEY_ALT;
    return key;
}

// Modal boxes and menus opened from a widget's press, driven with real X input under Xvfb:
// the widget holding the press is let go, as on a release outside, before the loop takes any
// input, so that it is normal and inactive while the loop runs and after it, and the first
// click after the loop acts. The release that follows reaches the loop's window and clicks
// nothing there. A check box, a drop-down menu and the system's message box opened from a
// press keep working as before.
#include "dialog_fixture.h"
#include "widget_fixture.h"
#include "cxbutton.h"
#include "cxcommon.h"
#include "cxmenu.h"
#include "zylmem.h"
#include "zylmisc.h"
#include "zylmsgbox.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using dialogtest::Step;

const char* const QUESTION = "Question";
const char* const MESSAGE = "Is this the box?";
const char* const SYSTEM_BOX_TITLE = "Zyl Press Box";

// The parent of the scene's widgets: records every notification; the first press (code 1)
// of the trigger runs onPress, as a program's own handler would, and onNote sees every
// notification after it has been recorded.
class Opener : public widgettest::Recorder {
public:
    CxDisplayObject* trigger = nullptr;
    std::function<void()> onPress;
    std::function<void(CxDisplayObject* sender, long code)> onNote;

    void OnNotify(long type, CxDisplayObject* sender, long code, long param) override
    {
        Recorder::OnNotify(type, sender, code, param);
        if (type == ZYL_NOTIFY_BUTTON && sender == trigger && code == ZYL_BUTTON_PRESSED && onPress) {
            std::function<void()> press = onPress;
            onPress = nullptr;
            press();
            return;
        }
        if (onNote)
            onNote(sender, code);
    }
};

class ModalPressTest : public dialogtest::DialogAppTest {
protected:
    void SetUp() override
    {
        DialogAppTest::SetUp();
        parent = ZYL_NEW Opener();
        parent->Create(0, 0, 640, 480, nullptr, 0);
        parent->ShowWindow();
        a = MakeButton(100, 100, "Open", 1);
        b = MakeButton(450, 100, "Other", 2);
        parent->trigger = a;
        ZylMessageBoxLayout(QUESTION, MESSAGE, TRUE, layout);
        boxLeft = (640 - layout.nWidth) / 2;
        boxTop = (480 - layout.nHeight) / 2;
        // The pointer away from every widget: nothing is active.
        X("mousemove " + At(560, 400));
        RunUntil([&]() { return XDone(); });
        Pump();
    }
    void TearDown() override
    {
        delete check;
        delete b;
        delete a;
        delete parent;
        DialogAppTest::TearDown();
    }
    CxCommonButton* MakeButton(long x, long y, const char* label, long id)
    {
        CxCommonButton* button = ZYL_NEW CxCommonButton();
        button->Create(x, y, ZYL_COMMON_BUTTON_WIDTH, ZYL_COMMON_BUTTON_HEIGHT, parent, id);
        button->SetLabel(label);
        button->ShowWindow();
        return button;
    }
    // The middle of a widget whose parent covers the screen from (0, 0), for xdotool.
    std::string Middle(CxDisplayObject* w)
    {
        return At(w->GetPos().x + w->GetWidth() / 2, w->GetPos().y + w->GetHeight() / 2);
    }
    // The middle of button i of the box that ZylMessageBox(QUESTION, MESSAGE, two labels) shows.
    std::string BoxButton(long i)
    {
        return At(boxLeft + layout.aButton[i].x + ZYL_COMMON_BUTTON_WIDTH / 2,
                  boxTop + layout.aButton[i].y + ZYL_COMMON_BUTTON_HEIGHT / 2);
    }
    // Below the window: outside it.
    std::string Outside() { return At(300, 560); }
    // Runs frames of the application (outside any modal loop the test opens) until done holds;
    // false after 30 s.
    bool RunUntil(const std::function<bool()>& done)
    {
        DWORD start = GetTickCount();
        while (!done()) {
            if (GetTickCount() - start > 30000)
                return false;
            app->ProcessMessages(0);
            Sleep(1);
        }
        return true;
    }
    // Waits until the application window's queue holds a left button-up (not taken).
    bool WaitForQueuedRelease()
    {
        MSG m;
        DWORD start = GetTickCount();
        while (!PeekMessageA(&m, app->GetHWnd(), WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE)) {
            if (GetTickCount() - start > 20000)
                return false;
            Sleep(1);
        }
        return true;
    }
    static long Count(const std::vector<long>& codes, long code)
    {
        long n = 0;
        for (long c : codes)
            n += c == code;
        return n;
    }
    // One click on button b acts at once, and the widget that was pressed hears nothing of it;
    // afterwards no press is held and the mouse is not captured.
    void ExpectTheNextClickActs(CxDisplayObject* pressed)
    {
        const size_t before = pressed ? parent->Codes(pressed).size() : 0;
        X("mousemove " + Middle(b) + " sleep 0.2 click 1");
        RunUntil([&]() { return XDone() && Count(parent->Codes(b), ZYL_BUTTON_CLICKED) > 0; });
        EXPECT_EQ(Count(parent->Codes(b), ZYL_BUTTON_CLICKED), 1);
        if (pressed) {
            EXPECT_EQ(parent->Codes(pressed).size(), before);
        }
        EXPECT_EQ(app->GetHeldButtons(), 0ul);
        EXPECT_FALSE(app->IsMouseCaptured());
        EXPECT_EQ(GetCapture(), (HWND) nullptr);
    }

    // Presses the widget, whose press opens the box; the press is released outside the
    // window and the box answered with Enter. Returns the box's answer (-1: none).
    long PressReleaseOutsideAndAnswer(CxDisplayObject* widget)
    {
        long answer = -1;
        parent->trigger = widget;
        parent->onPress = [&]() { answer = ZylMessageBox(QUESTION, MESSAGE, "Yes", "No"); };
        Script({{100, [&]() { X("mousemove " + Outside() + " sleep 0.2 mouseup 1"); }},
                {200, [&]() { X(FocusThen("key Return")); }, [&]() { return app->GetHeldButtons() == 0; }}});
        X("mousemove " + Middle(widget) + " sleep 0.2 mousedown 1");
        EXPECT_TRUE(RunUntil([&]() { return answer >= 0; }));
        EXPECT_FALSE(TimedOut());
        return answer;
    }

    Opener* parent = nullptr;
    CxCommonButton* a = nullptr;
    CxCommonButton* b = nullptr;
    CxCommonToggleButton* check = nullptr;
    ZYL_MSGBOX_LAYOUT layout;
    long boxLeft = 0;
    long boxTop = 0;
};

// What the scene looked like once the loop had started.
struct InLoop {
    long state = -1;
    BOOL active = TRUE;
    unsigned long held = 0;
    BOOL captured = FALSE;
};

} // namespace

TEST_F(ModalPressTest, APushButtonWhosePressOpensTheBoxIsLetGoHoweverThePressEnds)
{
    enum Release { OUTSIDE, ON_THE_BOX, QUICK_CLICK };
    struct Case {
        const char* name;
        Release release;
    } cases[] = {
        {"released outside the window", OUTSIDE},
        {"released on the box's second button", ON_THE_BOX},
        {"a quick click, its release dropped by the box", QUICK_CLICK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parent->Clear();
        parent->SetFocus();
        long answer = -1;
        bool answered = false;
        bool releaseQueued = false;
        InLoop seen;
        parent->onPress = [&]() {
            if (c.release == QUICK_CLICK)
                releaseQueued = WaitForQueuedRelease();
            answer = ZylMessageBox(QUESTION, MESSAGE, "Yes", "No");
            answered = true;
        };
        Script({{100,
                 [&]() {
                     seen = {a->GetState(), a->IsActive(), app->GetHeldButtons(), app->IsMouseCaptured()};
                     if (c.release == OUTSIDE)
                         X("mousemove " + Outside() + " sleep 0.2 mouseup 1");
                     else if (c.release == ON_THE_BOX)
                         X("mousemove " + BoxButton(1) + " sleep 0.2 mouseup 1");
                 }},
                // Once the release has reached the window, the box is answered with Enter.
                {200, [&]() { X(FocusThen("key Return")); },
                 [&]() { return c.release == QUICK_CLICK || app->GetHeldButtons() == 0; }}});
        X("mousemove " + Middle(a) + " sleep 0.2 " + (c.release == QUICK_CLICK ? "click 1" : "mousedown 1"));
        ASSERT_TRUE(RunUntil([&]() { return answered; }));
        EXPECT_FALSE(TimedOut());
        // Enter answered: the release on the box's second button clicked nothing.
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(StepsDone(), 2u);

        // Let go before the box took any input: normal, not active.
        EXPECT_EQ(seen.state, ZYL_BUTTON_NORMAL);
        EXPECT_FALSE(seen.active);
        if (c.release == QUICK_CLICK) {
            // The button-up the box dropped ended the press and its capture at once.
            EXPECT_TRUE(releaseQueued);
            EXPECT_EQ(seen.held, 0ul);
            EXPECT_FALSE(seen.captured);
        } else {
            // The capture stays for the button still held, so its release reaches the window.
            EXPECT_EQ(seen.held, (unsigned long)MK_LBUTTON);
            EXPECT_TRUE(seen.captured);
        }
        // Hovered, pressed, then released outside: no click, nothing after the box.
        EXPECT_EQ(parent->Codes(a), (std::vector<long>{ZYL_BUTTON_HIGHLIGHTED, ZYL_BUTTON_PRESSED, ZYL_BUTTON_NORMAL,
                                                       ZYL_BUTTON_RELEASED_OUTSIDE}));
        EXPECT_EQ(a->GetState(), ZYL_BUTTON_NORMAL);
        EXPECT_FALSE(a->IsActive());
        // The activation, the focus and the modal depth are as they were before the press.
        EXPECT_EQ(CxWindow::GetActiveWindow(), nullptr);
        EXPECT_EQ(CxWindow::GetActiveStack().GetNumEntries(), 0);
        EXPECT_EQ(CxWindow::GetFocusWindow(), parent);
        EXPECT_EQ(CxWindow::GetModalDepth(), 0);

        ExpectTheNextClickActs(a);
        X("mousemove " + At(560, 400));
        RunUntil([&]() { return XDone() && b->GetState() == ZYL_BUTTON_NORMAL; });
    }
}

TEST_F(ModalPressTest, APressOpeningABoxBeforeTheButtonWasHighlightedSendsNoStaleCode)
{
    // A press with no move before it takes the button from normal straight to pressed and
    // highlighted: codes 1 and 2. When the code 1 opens a box, the button is let go inside it
    // (0 and 11), and the highlight code is not sent afterwards.
    long answer = -1;
    parent->onPress = [&]() { answer = ZylMessageBox(QUESTION, MESSAGE, "Yes", "No"); };
    Script({{100, [&]() { X(FocusThen("key Return")); }}});
    PostMessageA(app->GetHWnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(130, 110));
    PostMessageA(app->GetHWnd(), WM_LBUTTONUP, 0, MAKELPARAM(130, 110));
    ASSERT_TRUE(RunUntil([&]() { return answer >= 0; }));
    EXPECT_FALSE(TimedOut());
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(parent->Codes(a),
              (std::vector<long>{ZYL_BUTTON_PRESSED, ZYL_BUTTON_NORMAL, ZYL_BUTTON_RELEASED_OUTSIDE}));
    EXPECT_EQ(a->GetState(), ZYL_BUTTON_NORMAL);
    EXPECT_FALSE(a->IsActive());
    EXPECT_EQ(app->GetHeldButtons(), 0ul);
    EXPECT_FALSE(app->IsMouseCaptured());
}

TEST_F(ModalPressTest, AButtonDeletedByItsReleaseOutsideIsNotTouchedAgain)
{
    // The parent deletes the button when it hears the release outside, while the button is
    // still inside its own press notification; a block of its size is taken at once, so that
    // whatever the dead button still wrote would show.
    unsigned char* canary = nullptr;
    const size_t size = sizeof(CxCommonButton);
    CxCommonButton* pressed = a;
    parent->onNote = [&](CxDisplayObject* sender, long code) {
        if (sender == pressed && code == ZYL_BUTTON_RELEASED_OUTSIDE) {
            delete a;
            a = nullptr;
            canary = ZYL_NEW unsigned char[size];
            std::memset(canary, 0x11, size);
        }
    };
    EXPECT_EQ(PressReleaseOutsideAndAnswer(a), 0);
    ASSERT_EQ(a, nullptr);
    ASSERT_NE(canary, nullptr);
    bool intact = true;
    for (size_t i = 0; i < size; ++i)
        intact = intact && canary[i] == 0x11;
    EXPECT_TRUE(intact);
    delete[] canary;
    EXPECT_EQ(parent->Codes(pressed), (std::vector<long>{ZYL_BUTTON_HIGHLIGHTED, ZYL_BUTTON_PRESSED,
                                                             ZYL_BUTTON_NORMAL, ZYL_BUTTON_RELEASED_OUTSIDE}));
    EXPECT_FALSE(CxWindow::GetActiveStack().Contains((CxWindow*)pressed));
    EXPECT_EQ(CxWindow::GetActiveWindow(), nullptr);
    ExpectTheNextClickActs(nullptr);
}

TEST_F(ModalPressTest, ACheckBoxWhosePressOpensTheBoxStaysChecked)
{
    check = ZYL_NEW CxCommonToggleButton();
    check->Create(100, 200, ZYL_COMMON_MARK_SIZE, ZYL_COMMON_MARK_SIZE, parent, 3);
    check->ShowWindow();
    EXPECT_EQ(PressReleaseOutsideAndAnswer(check), 0);
    EXPECT_TRUE(check->IsChecked());
    EXPECT_FALSE(check->IsActive());
    EXPECT_EQ(CxWindow::GetActiveWindow(), nullptr);
    ExpectTheNextClickActs(check);
    EXPECT_TRUE(check->IsChecked());
}

TEST_F(ModalPressTest, ADropDownMenuOpenedFromAPressIsChosenWithTheNextClick)
{
    CxCommonMenu* menu = nullptr;
    long choice = -2;
    InLoop seen;
    parent->onPress = [&]() {
        menu = ZYL_NEW CxCommonMenu();
        menu->Create(100, 125, 10, 10, parent, 4);
        for (const char* t : {"One", "Two", "Three"})
            menu->AddString(CxString(t));
        menu->ShowWindow();
        menu->DoModal();
        choice = menu->GetCurSel();
        menu->HideWindow();
    };
    auto item = [&](long i) {
        CxRect r;
        menu->GetItem(i)->GetRect(r);
        return At(100 + (r.left + r.right) / 2, 125 + (r.top + r.bottom) / 2);
    };
    // Released over the button that opened it (the menu stays up), then an item clicked.
    Script({{100,
             [&]() {
                 seen = {a->GetState(), a->IsActive(), app->GetHeldButtons(), app->IsMouseCaptured()};
                 X("mouseup 1");
             }},
            {200, [&]() { X("mousemove " + item(1) + " sleep 0.2 click 1"); },
             [&]() { return app->GetHeldButtons() == 0; }}});
    X("mousemove " + Middle(a) + " sleep 0.2 mousedown 1");
    ASSERT_TRUE(RunUntil([&]() { return choice != -2; }));
    EXPECT_FALSE(TimedOut());
    EXPECT_EQ(choice, 1);
    EXPECT_EQ(StepsDone(), 2u);
    EXPECT_EQ(seen.state, ZYL_BUTTON_NORMAL);
    EXPECT_FALSE(seen.active);
    // The click's own release comes after the menu is gone.
    RunUntil([&]() { return XDone() && app->GetHeldButtons() == 0; });
    EXPECT_EQ(a->GetState(), ZYL_BUTTON_NORMAL);
    EXPECT_FALSE(a->IsActive());
    EXPECT_EQ(Count(parent->Codes(a), ZYL_BUTTON_CLICKED), 0);
    ExpectTheNextClickActs(a);
    delete menu;
}

TEST_F(ModalPressTest, TheSystemMessageBoxOpenedFromAPressLetsTheButtonGo)
{
    // The system's box disables the application window, which takes the capture away: the
    // press ends as a release outside. xdotool answers the box with Enter once it is up.
    struct Case {
        const char* name;
        std::function<void()> open;
    } cases[] = {
        {"the library's error box", [&]() { ZylErrorBox(SYSTEM_BOX_TITLE, "Pressed."); }},
        {"MessageBoxA owned by the window",
         [&]() { MessageBoxA(app->GetHWnd(), "Pressed.", SYSTEM_BOX_TITLE, MB_OK); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parent->Clear();
        bool closed = false;
        parent->onPress = [&]() {
            c.open();
            closed = true;
        };
        X("mousemove " + Middle(a) + " sleep 0.2 mousedown 1 search --sync --name \"" + SYSTEM_BOX_TITLE +
          "\" windowfocus --sync sleep 0.3 mouseup 1 key Return");
        ASSERT_TRUE(RunUntil([&]() { return closed; }));
        RunUntil([&]() { return XDone() && app->GetHeldButtons() == 0; });
        EXPECT_EQ(parent->Codes(a), (std::vector<long>{ZYL_BUTTON_HIGHLIGHTED, ZYL_BUTTON_PRESSED,
                                                       ZYL_BUTTON_NORMAL, ZYL_BUTTON_RELEASED_OUTSIDE}));
        EXPECT_EQ(a->GetState(), ZYL_BUTTON_NORMAL);
        EXPECT_FALSE(a->IsActive());
        EXPECT_EQ(CxWindow::GetActiveWindow(), nullptr);
        ExpectTheNextClickActs(a);
        X("mousemove " + At(560, 400));
        RunUntil([&]() { return XDone() && app->lastMove == CxPoint(560, 400); });
    }
}

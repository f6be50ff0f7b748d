// Widgets deleted from inside their own notifications. For every widget kind and each
// notification (or key passed up) that reaches its parent, the parent deletes the widget
// there, in some rows a sibling too: the widget touches nothing of itself afterwards (its
// memory, handed out again at once, stays as it was), nothing is left pointing at it (the
// activation stack, the focus, the timers), later input reaches the widgets that are left,
// and neither guard words nor the leak report show anything. Then a game whose title screen
// deletes its "Play" button when the button's click starts the game, clicked with real X
// input.
#include "widget_fixture.h"
#include "xscreen_fixture.h"
#include "cxbitmap.h"
#include "cxbutton.h"
#include "cxcommon.h"
#include "cxedit.h"
#include "cxgame.h"
#include "cxgroup.h"
#include "cxlisbox.h"
#include "cxmenu.h"
#include "cxscroll.h"
#include "cxtimer.h"
#include "zylmem.h"
#include "zylmsgbox.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace widgettest;

namespace {

const long KEY = -1;   // the rule's type for a key that reaches the parent

// Blocks taken right after a widget was deleted, each of the widget's size and filled with
// a pattern: the allocator hands out the block just freed, so whatever the dead widget
// still writes shows as a changed pattern, and a call through its table faults.
class Canaries {
public:
    enum : unsigned char { PATTERN = 0x11 };
    Canaries() { m_blocks.reserve(16); }
    ~Canaries() { Free(); }
    void Take(size_t size)
    {
        unsigned char* c = ZYL_NEW unsigned char[size];
        std::memset(c, PATTERN, size);
        m_blocks.push_back({c, size});
    }
    bool Intact() const
    {
        for (const auto& b : m_blocks)
            for (size_t i = 0; i < b.second; ++i)
                if (b.first[i] != PATTERN)
                    return false;
        return true;
    }
    void Free()
    {
        for (auto& b : m_blocks)
            delete[] b.first;
        m_blocks.clear();
    }

private:
    std::vector<std::pair<unsigned char*, size_t>> m_blocks;
};

struct Scene;

// The parent of one row's widgets: records what reaches it and, when the row's rule matches
// (a notification of the rule's type and code from the trigger, or the rule's key), deletes
// the widgets the row names, once, each followed by a canary of its size.
class Closer : public CxWindow {
public:
    Closer()
    {
        notes.reserve(256);
        keys.reserve(64);
        dead.reserve(16);
    }

    void OnNotify(long type, CxDisplayObject* sender, long code, long param) override
    {
        (void)param;
        notes.push_back({type, sender, code});
        if (armed && type == ruleType && code == ruleCode && sender == trigger)
            Fire();
    }
    void OnKeyDown(long key, long repeat) override
    {
        (void)repeat;
        keys.push_back(key);
        if (armed && ruleType == KEY && key == ruleCode)
            Fire();
    }

    long Clicks(CxDisplayObject* sender) const
    {
        long n = 0;
        for (const Note& note : notes)
            n += note.type == ZYL_NOTIFY_BUTTON && note.sender == sender && note.code == ZYL_BUTTON_CLICKED;
        return n;
    }

    Scene* scene = nullptr;
    bool armed = false;
    bool fired = false;
    long ruleType = 0;
    long ruleCode = 0;
    CxDisplayObject* trigger = nullptr;
    std::vector<int> kills;
    std::vector<Note> notes;
    std::vector<long> keys;
    Canaries canaries;
    std::vector<const void*> dead;

private:
    void Fire();
};

// One row's widgets, in the order they were made (a deleted one becomes null), with the
// sizes of their classes, under a closer that covers the screen; and two widgets that stay:
// a push button and an edit field.
struct Scene {
    Closer* closer = nullptr;
    std::vector<CxWindow*> w;
    std::vector<size_t> sizes;
    CxButton* other = nullptr;
    CxCommonEditText* otherEdit = nullptr;

    template <class T> T* Add(T* p)
    {
        w.push_back(p);
        sizes.push_back(sizeof(T));
        return p;
    }
    template <class T> T* Get(int i) { return static_cast<T*>(w[(size_t)i]); }
};

void Closer::Fire()
{
    armed = false;
    fired = true;
    for (int i : kills) {
        CxWindow*& victim = scene->w[(size_t)i];
        if (!victim)
            continue;
        dead.push_back(victim);
        delete victim;
        victim = nullptr;
        canaries.Take(scene->sizes[(size_t)i]);
    }
}

// Real input through the dispatchers, at screen points.
void Move(long x, long y) { CxWindow::DispatchMouseMove(0, CxPoint(x, y)); }
void Down(long x, long y) { CxWindow::DispatchLButtonDown(MK_LBUTTON, CxPoint(x, y)); }
void Up(long x, long y) { CxWindow::DispatchLButtonUp(0, CxPoint(x, y)); }
void Click(long x, long y)
{
    Move(x, y);
    Down(x, y);
    Up(x, y);
}
void Key(long key) { CxWindow::DispatchKeyDown(key, 1); }

template <class T> T* MakeButton(Scene& s, CxDisplayObject* in, long x, long y)
{
    T* b = s.Add(ZYL_NEW T());
    b->SetImage(SolidStrip(40, 20, {20, 21, 22, 23, 24}), 5);
    b->Create(x, y, 40, 20, in, 0);
    b->ShowWindow();
    return b;
}

// A common vertical bar 15 x 100 at (20, 20), range 0 to 9: arrows at y 20 and 104, the
// thumb 15 high at y 35 (position 0).
CxCommonVerticalScrollBar* MakeBar(Scene& s)
{
    CxCommonVerticalScrollBar* bar = s.Add(ZYL_NEW CxCommonVerticalScrollBar());
    bar->Create(20, 20, 15, 100, s.closer, 0);
    bar->ShowWindow();
    bar->SetRange(0, 9);
    return bar;
}

CxCommonEditText* MakeEdit(Scene& s, long x, long y)
{
    CxCommonEditText* e = s.Add(ZYL_NEW CxCommonEditText());
    e->Create(x, y, 120, 18, s.closer, 0);
    e->ShowWindow();
    e->SetFocus();
    return e;
}

struct Row {
    const char* what;
    std::function<void(Scene&)> build;
    std::function<void(Scene&)> act;
    long type;               // the notification (or KEY) at which the parent deletes
    long code;
    int trigger;             // the widget that sends it
    std::vector<int> kills;  // the widgets deleted then, in this order
};

class DeletionTest : public WidgetTest {
protected:
    // What is left pointing at a dead widget: the active window, the stack, the focus, a timer.
    static std::string Pointing(const void* dead)
    {
        std::string out;
        if (CxWindow::GetActiveWindow() == dead)
            out += " active";
        CxStack<CxWindow*> stack = CxWindow::GetActiveStack();
        while (!stack.IsEmpty())
            if (stack.Pop() == dead)
                out += " stacked";
        if (CxWindow::GetFocusWindow() == dead)
            out += " focus";
        CxLinkedList<CxTimerCallBack*>* timers = CxTimerCallBack::GetTimerList();
        for (CxListNode<CxTimerCallBack*>* n = timers->GetHead(); n; n = n->GetNext())
            if (n->GetData() && n->GetData()->GetMoreUserInfo() == reinterpret_cast<intptr_t>(dead))
                out += " timer";
        return out;
    }

    void RunRow(const Row& row)
    {
        SCOPED_TRACE(row.what);
        std::vector<std::string> lines;
        int asserts = 0;
        {
            zyltest::AssertWatch watch;
            MarkMemBlocks();
            {
                Scene s;
                s.closer = ZYL_NEW Closer();
                s.closer->scene = &s;
                s.closer->Create(0, 0, 640, 480, nullptr, 0);
                s.closer->ShowWindow();
                s.other = ZYL_NEW CxButton();
                s.other->SetImage(SolidStrip(40, 20, {20, 21, 22, 23, 24}), 5);
                s.other->Create(500, 400, 40, 20, s.closer, 0);
                s.other->ShowWindow();
                s.otherEdit = ZYL_NEW CxCommonEditText();
                s.otherEdit->Create(400, 440, 150, 18, s.closer, 0);
                s.otherEdit->ShowWindow();

                row.build(s);
                s.closer->notes.clear();
                s.closer->keys.clear();
                s.closer->ruleType = row.type;
                s.closer->ruleCode = row.code;
                s.closer->trigger = s.w[(size_t)row.trigger];
                s.closer->kills = row.kills;
                s.closer->armed = true;

                row.act(s);
                Redraw();
                AdvanceTime(300);

                EXPECT_TRUE(s.closer->fired) << "the parent was never told";
                EXPECT_TRUE(s.closer->canaries.Intact()) << "a deleted widget wrote into its memory";
                for (const void* d : s.closer->dead)
                    EXPECT_EQ(Pointing(d), "") << "left pointing at a deleted widget";

                // Later input reaches the widgets that are left.
                Move(300, 300);
                Up(300, 300);
                Click(520, 410);
                EXPECT_EQ(s.closer->Clicks(s.other), 1) << "a click on a widget left";
                Move(300, 300);
                Down(420, 449);
                Up(420, 449);
                EXPECT_TRUE(s.otherEdit->HasFocus());
                Key('q');
                EXPECT_EQ(CxString("q"), s.otherEdit->GetText()) << "a key to a widget left";
                Redraw();
                AdvanceTime(300);

                ResetInput();
                for (CxWindow*& p : s.w) {
                    delete p;
                    p = nullptr;
                }
                delete s.otherEdit;
                delete s.other;
                delete s.closer;
            }
            CxDisplayObject::ClearDirtyList();   // the areas the deletions left to redraw
            VerifyAllBlocksDeleted();
            asserts = watch.Count();
            lines = watch.Lines();
        }
        EXPECT_EQ(asserts, 0) << "a deleted widget was called";
        for (const std::string& line : lines)
            EXPECT_EQ(line.find("Memory Block not freed"), std::string::npos) << line;
        zyltest::ClearErrors();
        ResetInput();
    }
};

std::string WritePcx(const char* name, long w, long h, BYTE colour)
{
    std::string path = zyltest::TempDir("deletion") + "\\" + name;
    CxBitmap b(w, h, 8);
    CxRect all(0, 0, w - 1, h - 1);
    b.FillRect(&all, colour);
    EXPECT_EQ(b.SavePCX(CxString(path.c_str())), ERR_NONE);
    return path;
}

} // namespace

TEST_F(DeletionTest, AWidgetDeletedByItsParentInItsOwnNotificationTouchesNothingOfItself)
{
    const long ENTER = 13, ESC = 27;
    auto push = [](Scene& s) { MakeButton<CxButton>(s, s.closer, 20, 20); };
    auto pushAndSibling = [](Scene& s) {
        MakeButton<CxButton>(s, s.closer, 20, 20);
        MakeButton<CxButton>(s, s.closer, 80, 20);
    };
    // A group at (20, 20) of three latching buttons A, X, B side by side; A is pressed.
    auto group = [](Scene& s) {
        CxGroup* g = s.Add(ZYL_NEW CxGroup());
        g->Create(20, 20, 300, 40, s.closer, 0);
        g->ShowWindow();
        MakeButton<CxHotButton>(s, g, 0, 0)->SetState(ZYL_BUTTON_PRESSED);
        MakeButton<CxHotButton>(s, g, 50, 0);
        MakeButton<CxHotButton>(s, g, 100, 0);
    };
    auto edit = [](Scene& s) { MakeEdit(s, 20, 20); };

    const Row rows[] = {
        // Push buttons: every code of a click sequence.
        {"push button: its click", push, [](Scene&) { Click(30, 30); }, 0, ZYL_BUTTON_CLICKED, 0, {0}},
        {"push button: the release before the click, with a sibling", pushAndSibling,
         [](Scene&) { Click(30, 30); }, 0, ZYL_BUTTON_NORMAL, 0, {0, 1}},
        {"push button: released outside", push,
         [](Scene&) {
             Move(30, 30);
             Down(30, 30);
             Move(300, 300);
             Up(300, 300);
         },
         0, ZYL_BUTTON_NORMAL, 0, {0}},
        {"push button: pressed without hovering, the first of two codes", push, [](Scene&) { Down(30, 30); }, 0,
         ZYL_BUTTON_PRESSED, 0, {0}},
        {"push button: hovered", push, [](Scene&) { Move(30, 30); }, 0, ZYL_BUTTON_HIGHLIGHTED, 0, {0}},
        {"push button: disabled", push, [](Scene& s) { s.Get<CxButton>(0)->Disable(); }, 0, ZYL_BUTTON_DISABLED, 0,
         {0}},
        // Latching and toggle buttons: the press's codes come before the deactivation.
        {"latching button: pressed", [](Scene& s) { MakeButton<CxHotButton>(s, s.closer, 20, 20); },
         [](Scene&) {
             Move(30, 30);
             Down(30, 30);
         },
         0, ZYL_BUTTON_PRESSED, 0, {0}},
        {"latching button: pressed without hovering, with a sibling",
         [](Scene& s) {
             MakeButton<CxHotButton>(s, s.closer, 20, 20);
             MakeButton<CxButton>(s, s.closer, 80, 20);
         },
         [](Scene&) { Down(30, 30); }, 0, ZYL_BUTTON_PRESSED, 0, {0, 1}},
        {"toggle button: released by a press",
         [](Scene& s) { MakeButton<CxToggleButton>(s, s.closer, 20, 20)->SetChecked(TRUE); },
         [](Scene&) {
             Move(30, 30);
             Down(30, 30);
         },
         0, ZYL_BUTTON_NORMAL, 0, {0}},
        // Groups: a release told to the parent, which deletes the next button or the group.
        {"group: a release deletes the next latching button", group, [](Scene&) { Down(130, 30); }, 0,
         ZYL_BUTTON_NORMAL, 1, {2}},
        {"group: a release deletes the group and its buttons", group, [](Scene&) { Down(130, 30); }, 0,
         ZYL_BUTTON_NORMAL, 1, {0, 1, 2, 3}},
        {"group: disabling, the first button's code deletes it and the next", group,
         [](Scene& s) { s.Get<CxGroup>(0)->Disable(); }, 0, ZYL_BUTTON_DISABLED, 1, {1, 2}},
        // Scroll bars: each way the position moves.
        {"scroll bar: a press on the track", [](Scene& s) { MakeBar(s); }, [](Scene&) { Down(27, 90); }, 1, 1, 0,
         {0}},
        {"scroll bar: its arrow, with the focused edit field",
         [](Scene& s) {
             MakeBar(s);
             MakeEdit(s, 100, 20);
         },
         [](Scene&) {
             Move(27, 110);
             Down(27, 110);
         },
         1, 1, 0, {0, 1}},
        {"scroll bar: the repeat of a held track", [](Scene& s) { MakeBar(s); },
         [](Scene&) {
             Down(27, 90);
             AdvanceTime(1000);
         },
         1, 2, 0, {0}},
        {"scroll bar: the release of a dragged thumb", [](Scene& s) { MakeBar(s); },
         [](Scene&) {
             Down(27, 40);
             Move(27, 80);
             Up(27, 100);
         },
         1, 9, 0, {0}},
        {"scroll bar: a thumb loaded from a file moves the position",
         [](Scene& s) {
             CxScrollBar* bar = MakeBar(s);
             bar->SetPos(5);
         },
         [](Scene& s) {
             std::string path = WritePcx("thumb.pcx", 15, 15, 40);
             s.Get<CxScrollBar>(0)->LoadThumbFile(CxString(path.c_str()));
         },
         1, 0, 0, {0}},
        {"common scroll bar: created over a position its new thumb moves",
         [](Scene& s) {
             CxCommonVerticalScrollBar* bar = s.Add(ZYL_NEW CxCommonVerticalScrollBar());
             bar->SetRange(0, 9);
             bar->SetPos(5);
         },
         [](Scene& s) { s.Get<CxScrollBar>(0)->Create(20, 20, 15, 100, s.closer, 0); }, 1, 0, 0, {0}},
        // List boxes and menus: the choice is the last act.
        {"list box: a click's choice",
         [](Scene& s) {
             CxCommonTextListBox* list = s.Add(ZYL_NEW CxCommonTextListBox());
             list->Create(20, 20, 100, 100, s.closer, 0);
             list->ShowWindow();
             for (const char* t : {"one", "two", "three"})
                 list->AddString(CxString(t));
         },
         [](Scene&) { Click(40, 50); }, 2, 1, 0, {0}},
        {"menu: a double click's choice",
         [](Scene& s) {
             CxCommonMenu* m = s.Add(ZYL_NEW CxCommonMenu());
             m->Create(200, 20, 10, 10, s.closer, 0);
             for (const char* t : {"Open", "Quit"})
                 m->AddString(CxString(t));
             m->ShowWindow();
         },
         [](Scene&) { CxWindow::DispatchLButtonDblClk(0, CxPoint(210, 30)); }, 2, 0, 0, {0}},
        // Edit fields: keys passed up and the notification after every key.
        {"edit field: Enter passed up", edit, [](Scene&) { Key(ENTER); }, KEY, ENTER, 0, {0}},
        {"edit field: Escape passed up, with a sibling",
         [](Scene& s) {
             MakeEdit(s, 20, 20);
             MakeButton<CxButton>(s, s.closer, 200, 20);
         },
         [](Scene&) { Key(ESC); }, KEY, ESC, 0, {0, 1}},
        {"edit field: the notification of a typed key", edit, [](Scene&) { Key('a'); }, ZYL_NOTIFY_EDITTEXT, 0, 0,
         {0}},
        {"edit field: the notification of SetText", edit, [](Scene& s) { s.Get<CxEditText>(0)->SetText("x"); },
         ZYL_NOTIFY_EDITTEXT, 0, 0, {0}},
        {"edit field: a key passed on after it was handled",
         [](Scene& s) { MakeEdit(s, 20, 20)->SetPassKeys(TRUE); }, [](Scene&) { Key('a'); }, KEY, 'a', 0, {0}},
        // The common look.
        {"common push button: its click",
         [](Scene& s) {
             CxCommonButton* b = s.Add(ZYL_NEW CxCommonButton());
             b->Create(20, 20, 75, 25, s.closer, 0);
             b->SetLabel(CxString("Play"));
         },
         [](Scene&) { Click(50, 30); }, 0, ZYL_BUTTON_CLICKED, 0, {0}},
        {"common check box: pressed",
         [](Scene& s) {
             CxCommonToggleButton* b = s.Add(ZYL_NEW CxCommonToggleButton());
             b->Create(20, 20, 100, 12, s.closer, 0);
             b->SetLabel(CxString("Sound"));
             b->ShowWindow();
         },
         [](Scene&) { Down(25, 25); }, 0, ZYL_BUTTON_PRESSED, 0, {0}},
    };
    for (const Row& row : rows)
        RunRow(row);
}

TEST_F(DeletionTest, AGroupGoesOnReleasingWhenAButtonItReleasesDeletesTheNext)
{
    // A, X, B and C: B's press releases A, whose release deletes X; the walk goes on without
    // it and releases C.
    Closer* closer = ZYL_NEW Closer();
    closer->Create(0, 0, 640, 480, nullptr, 0);
    closer->ShowWindow();
    Scene s;
    s.closer = closer;
    closer->scene = &s;
    CxGroup* g = s.Add(ZYL_NEW CxGroup());
    g->Create(20, 20, 300, 40, closer, 0);
    g->ShowWindow();
    CxHotButton* a = MakeButton<CxHotButton>(s, g, 0, 0);
    MakeButton<CxHotButton>(s, g, 50, 0);
    CxHotButton* b = MakeButton<CxHotButton>(s, g, 100, 0);
    a->SetState(ZYL_BUTTON_PRESSED);
    // A button given to the group pressed stays so: the group holds two pressed buttons.
    CxHotButton* c = MakeButton<CxHotButton>(s, closer, 150, 0);
    c->SetState(ZYL_BUTTON_PRESSED);
    g->AddChild(c);
    closer->ruleType = ZYL_NOTIFY_BUTTON;
    closer->ruleCode = ZYL_BUTTON_NORMAL;
    closer->trigger = a;
    closer->kills = {2};
    closer->armed = true;
    Down(130, 30);
    EXPECT_TRUE(closer->fired);
    EXPECT_EQ(s.w[2], nullptr);
    EXPECT_EQ(a->GetState(), ZYL_BUTTON_NORMAL);
    EXPECT_EQ(b->GetState(), ZYL_BUTTON_PRESSED_HIGHLIGHTED);
    EXPECT_EQ(c->GetState(), ZYL_BUTTON_NORMAL) << "the button after the deleted one is released too";
    ResetInput();
    for (CxWindow* w : s.w)
        delete w;
    delete closer;
}

namespace {

// The game: a title screen whose "Play" button starts the game's activity on its click; the
// title screen deletes its button when it stops (which it does inside the click).
class GameScreen : public ActivityBase {
public:
    long starts = 0;
    long clicks = 0;
    ERROR_CODE Start() override
    {
        ++starts;
        if (!GetParent())
            Create(0, 0, 640, 480, nullptr, 0);
        ShowWindow();
        return ActivityBase::Start();
    }
    void OnLButtonDown(unsigned long, const CxPoint&) override { ++clicks; }
};

class TitleScreen : public GameScreen {
public:
    ~TitleScreen() override { delete play; }
    ERROR_CODE Start() override
    {
        GameScreen::Start();
        play = ZYL_NEW CxCommonButton();
        play->Create(280, 220, 80, 30, this, 1);
        play->SetLabel(CxString("Play"));
        play->ShowWindow();
        return GetErrorCode();
    }
    ERROR_CODE Stop() override
    {
        delete play;
        play = nullptr;
        canaries.Take(sizeof(CxCommonButton));
        HideWindow();
        return ActivityBase::Stop();
    }
    void OnNotify(long type, CxDisplayObject* sender, long code, long) override
    {
        if (type == ZYL_NOTIFY_BUTTON && sender == play && code == ZYL_BUTTON_CLICKED)
            CxGame::GetGame()->PushActivity(1);
    }
    CxCommonButton* play = nullptr;
    Canaries canaries;   // where the button was
};

class TitleGame : public CxGame {
public:
    explicit TitleGame(const CxAppDescription& d) : CxGame(d) {}
    ActivityBase* CreateActivity(long id) override
    {
        if (id == 0)
            return ZYL_NEW TitleScreen();
        if (id == 1)
            return ZYL_NEW GameScreen();
        return nullptr;
    }
};

long AnswerContinue(const char*, const char*, const char*, const char*) { return 0; }

} // namespace

TEST(TitleScreen, APlayButtonWhoseClickStartsTheGameAndDeletesTheButton)
{
    zyltest::ClearErrors();
    ZYLMESSAGEBOXFUNC oldBox = ZylSetMessageBoxFunc(AnswerContinue);
    CxAppDescription d = {"Zyl Title Test", "titletest.ini", 0, 0, 640, 480, 8, ZYL_APP_FRAMED, nullptr, 0, 0};
    TitleGame* game = new TitleGame(d);
    ASSERT_EQ(game->PreInit(), ERR_NONE);
    game->Initialize();
    CxError::InstallErrorHandler(zyltest::RecordingHandler);
    zyltest::ClearErrors();
    game->PushActivity(0);
    TitleScreen* title = static_cast<TitleScreen*>(game->GetActivity(0));
    GameScreen* play = game->GetActivity(1) ? static_cast<GameScreen*>(game->GetActivity(1)) : nullptr;
    ASSERT_NE(title->play, nullptr);
    ASSERT_NE(play, nullptr);

    auto runUntil = [&](std::function<bool()> done) {
        DWORD start = GetTickCount();
        while (!done() && GetTickCount() - start < 20000) {
            game->ProcessMessages(1);
            Sleep(1);
        }
        return done();
    };
    for (int i = 0; i < 20; ++i)
        game->ProcessMessages(1);
    auto at = [&](long x, long y) {
        CxPoint p(x, y);
        game->ClientToScreen(p);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    };

    // The pointer comes over the button and clicks it: the game's activity starts.
    ASSERT_TRUE(xscreen::XInput("mousemove " + at(300, 230)));
    runUntil([&] { return title->play && title->play->GetState() == ZYL_BUTTON_HIGHLIGHTED; });
    ASSERT_TRUE(xscreen::XInput("click 1"));
    EXPECT_TRUE(runUntil([&] { return game->GetCurrentActivity() == play; })) << "the click did not start the game";
    EXPECT_EQ(title->play, nullptr);
    EXPECT_TRUE(title->canaries.Intact()) << "the deleted button wrote into its memory";
    EXPECT_EQ(play->starts, 1);
    EXPECT_TRUE(play->HasFocus());
    CxStack<CxWindow*> stack = CxWindow::GetActiveStack();
    while (!stack.IsEmpty())
        EXPECT_EQ(stack.Pop(), nullptr) << "a window is left on the activation stack";
    EXPECT_EQ(CxWindow::GetActiveWindow(), nullptr);

    // The game's screen takes the next click, where the button was.
    ASSERT_TRUE(xscreen::XInput("mousemove " + at(310, 235) + " click 1"));
    EXPECT_TRUE(runUntil([&] { return play->clicks == 1; })) << "the next click did not reach the game";
    EXPECT_TRUE(zyltest::Errors().empty()) << zyltest::Errors().front().text;

    game->ShutDown();
    game->PostShutDown();
    delete game;
    ZylSetMessageBoxFunc(oldBox);
    CxError::InstallErrorHandler(zyltest::RecordingHandler);
    zyltest::ClearErrors();
    CxError::ClearErrorCount();
    char dir[MAX_PATH];
    UINT n = GetWindowsDirectoryA(dir, sizeof(dir));
    zyltest::RemoveFile(std::string(dir, n) + "\\titletest.ini");
}

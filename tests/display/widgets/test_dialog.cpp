// Modal dialogs under Xvfb: the loop runs whole frames until ended, restores focus and
// activation, drops queued input, nests last in first out, survives the deletion of the
// dialog and its parent; and a dialog with a button, a list, a scroll bar and an edit field
// driven to a result with real X input and compared with the expected picture.
#include "modal_fixture.h"
#include "cxbutton.h"
#include "cxdialog.h"
#include "cxedit.h"
#include "cxlisbox.h"
#include "cxscroll.h"
#include "cxsprite.h"

using namespace modaltest;

namespace {

std::vector<std::string> g_log;

class Probe : public CxWindow {
public:
    explicit Probe(const char* n) : name(n) {}
    std::string name;
    void OnSetFocus() override { g_log.push_back(name + " focus"); }
    void OnKeyDown(long key, long) override { g_log.push_back(name + " key " + std::to_string(key)); }
    void OnLButtonDown(unsigned long, const CxPoint&) override { g_log.push_back(name + " click"); }
};

class ProbeDialog : public CxDialog {
public:
    explicit ProbeDialog(const char* n) : name(n) {}
    std::string name;
    void OnSetFocus() override { g_log.push_back(name + " focus"); }
    void OnKeyDown(long key, long) override { g_log.push_back(name + " key " + std::to_string(key)); }
    void OnLButtonDown(unsigned long, const CxPoint&) override { g_log.push_back(name + " click"); }
};

class DialogTest : public ModalTest {
protected:
    void SetUp() override
    {
        ModalTest::SetUp();
        g_log.clear();
    }
    ProbeDialog* MakeDialog(const char* name, CxDisplayObject* parentObject = nullptr)
    {
        ProbeDialog* d = ZYL_NEW ProbeDialog(name);
        d->Create(100, 100, 200, 100, parentObject, 0);
        d->ShowWindow();
        return d;
    }
    // Ends the dialog in the frame `frame` frames after now (counted by the application).
    void EndAfter(CxDialog* d, long frame)
    {
        long at = app->frames + frame;
        app->onFrame = [this, d, at]() {
            if (app->frames >= at)
                d->EndModal();
        };
    }
};

} // namespace

TEST_F(DialogTest, RunsFramesUntilEndedFromInsideTheLoop)
{
    ProbeDialog* d = MakeDialog("d");
    d->EndModal();   // before DoModal: no effect
    long start = app->frames;
    EndAfter(d, 5);
    EXPECT_EQ(CxWindow::GetModalDepth(), 0);
    long depthInside = -1;
    app->onFrame = [this, d, start, &depthInside]() {
        depthInside = CxWindow::GetModalDepth();
        EXPECT_TRUE(d->IsActive());
        EXPECT_TRUE(d->HasFocus());
        if (app->frames - start >= 5)
            d->EndModal();
    };
    EXPECT_EQ(d->DoModal(), ERR_NONE);
    EXPECT_EQ(app->frames - start, 5);
    EXPECT_EQ(depthInside, 1);
    EXPECT_EQ(CxWindow::GetModalDepth(), 0);
    EXPECT_EQ(d->GetPriority(), 0x3FFFFFFFu);
    EXPECT_FALSE(d->IsActive());
    EXPECT_EQ(CxWindow::GetActiveWindow(), nullptr);
    EXPECT_TRUE(d->IsVisible());   // the caller hides it
    // It can run again: each DoModal clears the flag first.
    EndAfter(d, 2);
    start = app->frames;
    d->DoModal();
    EXPECT_EQ(app->frames - start, 2);
    delete d;
}

TEST_F(DialogTest, TheEndingFrameCompletesWithItsRedraw)
{
    ProbeDialog* d = MakeDialog("d");
    CxSprite* mark = ZYL_NEW CxSprite();
    mark->SetImage(Filled(10, 10, 77), 1);
    mark->SetParent(d);
    mark->MoveTo(5, 5);
    Pump();
    app->Update(0);
    app->onFrame = [d, mark]() {
        mark->MoveTo(50, 20);
        d->EndModal();
    };
    d->DoModal();
    EXPECT_EQ(CxDisplayObject::GetDirtyList().GetCount(), 0);
    EXPECT_EQ(Surface()->GetPixel(155, 125), 77u);
    delete mark;
    delete d;
}

TEST_F(DialogTest, FocusComesBackOrGoes)
{
    Probe* owner = ZYL_NEW Probe("owner");
    owner->Create(0, 0, 50, 50, nullptr, 0);
    Probe* child = ZYL_NEW Probe("child");

    // No focus window before: none after, though a child took it inside the loop.
    ProbeDialog* d = MakeDialog("d");
    child->Create(10, 10, 20, 20, d, 0);
    app->onFrame = [d, child]() {
        child->SetFocus();
        d->EndModal();
    };
    d->DoModal();
    EXPECT_EQ(CxWindow::GetFocusWindow(), nullptr);

    // A focus window before: it has the focus again and its handler ran.
    owner->SetFocus();
    g_log.clear();
    app->onFrame = [d]() { d->EndModal(); };
    d->DoModal();
    EXPECT_EQ(CxWindow::GetFocusWindow(), owner);
    EXPECT_EQ(g_log, (std::vector<std::string>{"d focus", "owner focus"}));
    delete child;
    delete d;
    delete owner;
}

TEST_F(DialogTest, InputQueuedBeforeTheDialogIsDropped)
{
    ProbeDialog* d = MakeDialog("d");
    Pump();
    HWND w = app->GetHWnd();
    PostMessageA(w, WM_CHAR, 'x', 1);
    PostMessageA(w, WM_LBUTTONDOWN, 0, MAKELPARAM(150, 150));
    EndAfter(d, 5);
    d->DoModal();
    EXPECT_EQ(g_log, (std::vector<std::string>{"d focus"}));
    // Input that arrives while it runs reaches it.
    long start = app->frames;
    app->onFrame = [this, d, w, start]() {
        if (app->frames - start == 1)
            PostMessageA(w, WM_CHAR, 'y', 1);
        if (app->frames - start == 10)
            d->EndModal();
    };
    g_log.clear();
    d->DoModal();
    EXPECT_EQ(g_log, (std::vector<std::string>{"d focus", "d key 121"}));
    delete d;
}

TEST_F(DialogTest, NestedDialogsEndLastInFirstOut)
{
    Probe* before = ZYL_NEW Probe("before");
    before->Create(0, 0, 50, 50, nullptr, 0);
    before->Activate();
    before->SetFocus();
    ProbeDialog* outer = MakeDialog("outer");
    ProbeDialog* inner = MakeDialog("inner");
    std::vector<std::string> order;
    long start = app->frames;
    app->onFrame = [&, start]() {
        long f = app->frames - start;
        if (f == 2) {
            // The inner dialog runs inside a frame of the outer loop.
            long innerStart = app->frames;
            app->onFrame = [&, innerStart]() {
                long g = app->frames - innerStart;
                if (g == 2)
                    outer->EndModal();   // the outer is ended while the inner runs
                if (g == 4)
                    inner->EndModal();
                EXPECT_TRUE(inner->IsActive());
            };
            inner->DoModal();
            order.push_back("inner returned");
            EXPECT_TRUE(outer->IsActive());
            EXPECT_TRUE(outer->HasFocus());
            EXPECT_EQ(CxWindow::GetModalDepth(), 1);
        }
    };
    outer->DoModal();
    order.push_back("outer returned");
    EXPECT_EQ(order, (std::vector<std::string>{"inner returned", "outer returned"}));
    EXPECT_EQ(CxWindow::GetActiveWindow(), before);
    EXPECT_EQ(CxWindow::GetFocusWindow(), before);
    EXPECT_EQ(CxWindow::GetModalDepth(), 0);
    before->Deactivate();
    EXPECT_EQ(CxWindow::GetActiveWindow(), nullptr);
    EXPECT_TRUE(CxWindow::GetActiveStack().IsEmpty());
    delete inner;
    delete outer;
    delete before;
}

TEST_F(DialogTest, DeletingTheDialogAndItsParentWhileItRuns)
{
    Probe* base = ZYL_NEW Probe("base");
    base->Create(0, 0, 640, 480, nullptr, 0);
    base->Activate();
    Probe* owner = ZYL_NEW Probe("owner");
    owner->Create(50, 50, 400, 300, base, 0);
    owner->ShowWindow();
    owner->Activate();
    owner->SetFocus();
    ProbeDialog* d = MakeDialog("d", owner);
    long start = app->frames;
    app->onFrame = [&, start]() {
        if (app->frames - start == 3) {
            // The owner goes, its dialog with it (children first).
            app->onFrame = nullptr;
            delete d;
            d = nullptr;
            delete owner;
            owner = nullptr;
        }
    };
    EXPECT_EQ(d->DoModal(), ERR_NONE);
    EXPECT_EQ(CxWindow::GetModalDepth(), 0);
    EXPECT_EQ(CxWindow::GetActiveWindow(), base);
    EXPECT_EQ(CxWindow::GetFocusWindow(), nullptr);
    // No dead window anywhere in the activation stack.
    CxStack<CxWindow*> stack = CxWindow::GetActiveStack();
    while (!stack.IsEmpty())
        EXPECT_TRUE(stack.Pop() == nullptr) << "a window is left on the stack";
    app->Update(0);   // a frame after it draws nothing dead
    delete base;
}

TEST_F(DialogTest, ErrorsAndTheQuitMessageEndTheLoop)
{
    ProbeDialog* d = MakeDialog("d");
    // A dialog that records an error does not run at all.
    d->ReportError(ERR_UNKNOWN, "broken dialog");
    long start = app->frames;
    EXPECT_EQ(d->DoModal(), ERR_UNKNOWN);
    EXPECT_EQ(app->frames, start);
    EXPECT_FALSE(d->IsActive());
    EXPECT_EQ(CxWindow::GetFocusWindow(), nullptr);
    d->ClearError();

    // The third reported error ends the loop after its frame.
    CxError::ClearErrorCount();
    start = app->frames;
    CxError reporter;
    app->onFrame = [this, start, &reporter]() {
        if (app->frames - start == 3) {
            reporter.ReportError(ERR_UNKNOWN, "one");
            reporter.ReportError(ERR_UNKNOWN, "two");
            reporter.ReportError(ERR_UNKNOWN, "three");
        }
    };
    EXPECT_EQ(d->DoModal(), ERR_NONE);
    EXPECT_EQ(app->frames - start, 3);
    // With the count already at 3 no frame runs, but the dialog comes and goes as usual.
    start = app->frames;
    d->DoModal();
    EXPECT_EQ(app->frames, start);
    EXPECT_EQ(d->GetPriority(), 0x3FFFFFFFu);
    EXPECT_FALSE(d->IsActive());
    EXPECT_EQ(CxWindow::GetModalDepth(), 0);
    CxError::ClearErrorCount();

    // The quit message ends it and is consumed there.
    app->onFrame = []() { PostQuitMessage(0); };
    d->DoModal();
    app->onFrame = nullptr;
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    delete d;

    // A deleted dialog, or no window at all, is refused with an error and runs no frame.
    alignas(CxDialog) unsigned char storage[sizeof(CxDialog)];
    CxDialog* dead = ::new (storage) CxDialog;
    dead->~CxDialog();
    long done = 0;
    start = app->frames;
    zyltest::AssertWatch watch;
    EXPECT_EQ(dead->CxDialog::DoModal(), ERR_ASSERT);
    EXPECT_EQ(CxModalLoop::Run(nullptr, &done, CxDialog::MODAL_PRIORITY, 0), ERR_INVARG);
    EXPECT_EQ(watch.Count(), 2);
    EXPECT_EQ(app->frames, start);
    EXPECT_EQ(CxWindow::GetModalDepth(), 0);
    zyltest::ClearErrors();
}

// ---------------------------------------------------------------------------------------
// The whole dialog with real input

namespace {

const BYTE BACK = 20, FACE = 30, OK0 = 100, CANCEL0 = 150, UP0 = 110, DOWN0 = 120, THUMB = 130, TRACK = 140, KEY = 99,
           HILITE = 252, FIELD = 255;

// A 5-frame strip of w x h frames in the colours base to base + 4.
CxDrawSurface* widgetStrip(long w, long h, BYTE base)
{
    CxDrawSurface* s = ZYL_NEW CxDrawSurface(w * 5, h, 8);
    for (long i = 0; i < 5; ++i) {
        CxRect r(i * w, 0, (i + 1) * w - 1, h - 1);
        s->FillRect(&r, base + i);
    }
    return s;
}

class FormDialog : public CxDialog {
public:
    CxButton* ok = nullptr;
    CxButton* cancel = nullptr;
    CxListBox* list = nullptr;
    CxVerticalScrollBar* bar = nullptr;
    CxEditText* edit = nullptr;
    bool clicked = false;
    std::vector<std::string> notes;

    void OnNotify(long type, CxDisplayObject* sender, long code, long) override
    {
        if (type == ZYL_NOTIFY_SCROLLBAR && sender == bar)
            list->GotoLine(code);
        if (type == ZYL_NOTIFY_LISTBOX)
            notes.push_back("list " + std::to_string(code));
        if (type == ZYL_NOTIFY_BUTTON && sender == ok && code == ZYL_BUTTON_CLICKED) {
            clicked = true;
            EndModal();
        }
    }
};

} // namespace

TEST_F(DialogTest, AFormDrivenByRealInputToItsResultAndPicture)
{
    std::vector<int> colours = {BACK, FACE, OK0 + 2, CANCEL0, UP0, DOWN0, THUMB, TRACK, HILITE};
    for (size_t i = 0; i < colours.size(); ++i)
        for (size_t j = i + 1; j < colours.size(); ++j)
            ASSERT_NE(PaletteRGB(Surface(), colours[i]), PaletteRGB(Surface(), colours[j]));

    CxSprite* back = ZYL_NEW CxSprite();
    back->SetImage(Filled(640, 480, BACK), 1);
    back->SetPriority(0xFFFFFFFFUL);
    back->SetParent(nullptr);
    back->MoveTo(0, 0);

    FormDialog* form = ZYL_NEW FormDialog();
    form->Create(100, 80, 300, 200, nullptr, 1);
    form->SetImage(Filled(300, 200, FACE), 1);

    form->ok = ZYL_NEW CxButton();
    form->ok->SetImage(widgetStrip(60, 20, OK0), 5);
    form->ok->Create(200, 160, 60, 20, form, 2);
    form->ok->ShowWindow();

    form->cancel = ZYL_NEW CxButton();
    form->cancel->SetImage(widgetStrip(60, 20, CANCEL0), 5);
    form->cancel->Create(100, 160, 60, 20, form, 6);
    form->cancel->ShowWindow();

    form->list = ZYL_NEW CxListBox();
    form->list->Create(20, 20, 100, 100, form, 3);
    form->list->SetItemHeight(24);
    for (int i = 0; i < 6; ++i) {
        CxSprite* item = ZYL_NEW CxSprite();
        item->SetImage(Filled(90, 24, KEY), 1);
        item->SetTransparentColor(KEY);
        form->list->AddChild(item);
        form->list->AddItemLast(item);
    }
    form->list->ShowWindow();

    form->bar = ZYL_NEW CxVerticalScrollBar();
    form->bar->Create(130, 20, 12, 100, form, 4);
    form->bar->SetImage(Filled(12, 100, TRACK), 1);
    form->bar->LoadUpButton(widgetStrip(12, 12, UP0));
    form->bar->LoadDownButton(widgetStrip(12, 12, DOWN0));
    form->bar->LoadThumb(Filled(12, 10, THUMB));
    form->bar->SetRange(0, 5);
    form->bar->SetPageStep(4);
    form->bar->ShowWindow();

    form->edit = ZYL_NEW CxEditText();
    form->edit->Create(160, 20, 120, 20, form, 5);
    form->edit->SetFont(-1);
    form->edit->SetTextColor(0);
    form->edit->SetBackColor(FIELD);
    form->edit->ShowWindow();
    form->ShowWindow();
    Pump();

    // Client points of the parts (the form stands at (100, 80)).
    std::string down = At(100 + 130 + 6, 80 + 20 + 93);
    std::string row1 = At(100 + 20 + 40, 80 + 20 + 30);
    std::string field = At(100 + 160 + 30, 80 + 20 + 10);
    std::string okAt = At(100 + 200 + 30, 80 + 160 + 10);
    // Typing takes the rest of an xdotool command line: the steps run one after another.
    std::vector<std::string> steps = {
        std::string("search --sync --name \"") + TITLE + "\" windowfocus --sync sleep 0.3 mousemove " + down +
            " sleep 0.3 click 1 sleep 0.3 click 1 sleep 0.3 mousemove " + row1 + " sleep 0.3 click 1 sleep 0.3 "
            "mousemove " + field + " sleep 0.3 click 1 sleep 0.3 type --delay 80 ok1",
        "sleep 0.3 mousemove " + okAt + " sleep 0.3 click 1",
    };
    XScript x;
    bool started = false;
    Deadline([form]() { form->EndModal(); });
    std::function<void()> deadline = app->onFrame;
    app->onFrame = [&]() {
        if (!started) {   // inside the loop: input queued before it would be dropped
            started = true;
            EXPECT_TRUE(x.Start(steps));
        }
        deadline();
    };
    EXPECT_EQ(form->DoModal(), ERR_NONE);
    app->onFrame = nullptr;
    x.Wait();
    ASSERT_FALSE(timedOut) << "the real input did not end the dialog";

    // The result.
    EXPECT_TRUE(form->clicked);
    EXPECT_EQ(form->bar->GetPos(), 2);
    EXPECT_EQ(form->list->GetTopIndex(), 2);
    EXPECT_EQ(form->list->GetCurSel(), 3);
    EXPECT_EQ(form->notes, (std::vector<std::string>{"list 3"}));
    EXPECT_STREQ((const char*)form->edit->GetText(), "ok1");
    EXPECT_EQ(form->ok->GetState(), 2);   // released over it: highlighted
    EXPECT_EQ(form->cancel->GetState(), 0);

    // The picture: every pixel but the edit field's, which shows glyphs and a caret.
    for (int i = 0; i < 5; ++i)
        app->Update(0);
    CxDrawSurface expected(640, 480, 8);
    auto fill = [&](long l, long t, long w, long h, long c) {
        CxRect r(l, t, l + w - 1, t + h - 1);
        expected.FillRect(&r, c);
    };
    fill(0, 0, 640, 480, BACK);
    fill(100, 80, 300, 200, FACE);
    fill(300, 240, 60, 20, OK0 + 2);                        // the OK button, highlighted
    fill(200, 240, 60, 20, CANCEL0);                        // the other button, normal
    fill(120, 100 + 24, 90, 24, HILITE);                     // list row 1: item 3 selected
    fill(230, 100, 12, 100, TRACK);                          // the bar's track
    fill(230, 100, 12, 12, UP0);                             // up arrow, normal
    fill(230, 100 + 87, 12, 12, DOWN0);                      // down arrow, normal again
    fill(230, 100 + (66 * 2) / 5 + 12, 12, 10, THUMB);       // thumb at position 2 of 6
    CxRect editRect(260, 100, 379, 119);
    long wrong = 0;
    std::string first;
    for (long y = 0; y < 480; ++y) {
        for (long x2 = 0; x2 < 640; ++x2) {
            if (editRect.PtInRect(x2, y))
                continue;
            unsigned long got = Surface()->GetPixel(x2, y), want = expected.GetPixel(x2, y);
            if (got != want && ++wrong == 1)
                first = "(" + std::to_string(x2) + ", " + std::to_string(y) + ") is " + std::to_string(got) +
                        ", expected " + std::to_string(want);
        }
    }
    EXPECT_EQ(wrong, 0) << "first difference at " << first;
    EXPECT_EQ(Surface()->GetPixel(261, 101), (unsigned long)FIELD);
    // What the window shows is that picture.
    HWND w = app->GetHWnd();
    struct {
        int x, y, c;
    } probes[] = {{5, 5, BACK}, {110, 90, FACE}, {330, 250, OK0 + 2}, {150, 130, HILITE}, {236, 140, THUMB}};
    for (const auto& p : probes)
        EXPECT_EQ(WindowPixel(w, p.x, p.y), PaletteRGB(Surface(), p.c)) << p.x << ", " << p.y;

    delete form->edit;
    delete form->bar;
    delete form->list;
    delete form->cancel;
    delete form->ok;
    delete form;
    delete back;
}

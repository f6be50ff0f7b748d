// Pop-up menus: sizing to the texts, disabled items, the highlight under the pointer, and
// the modal loop chosen with real X mouse input under Xvfb.
#include "modal_fixture.h"
#include "cxcommon.h"
#include "cxmenu.h"
#include "cxtext.h"

using namespace modaltest;

namespace {

class MenuTest : public ModalTest {
protected:
    // A menu at (100, 100) of the screen with the given texts, shown.
    CxMenu* MakeMenu(const std::vector<const char*>& texts)
    {
        CxMenu* m = ZYL_NEW CxMenu();
        m->Create(100, 100, 10, 10, nullptr, 0);
        m->SetTextColor(0);
        m->SetSelTextColor(255);
        m->SetSelBackColor(4);
        m->SetDisabledTextColor(248);
        m->SetDisabledShadowColor(7);
        for (const char* t : texts)
            m->AddString(CxString(t));
        m->ShowWindow();
        return m;
    }
    // A text's width as a menu draws it: at its line height (24 unless set).
    long TextWidth(const char* t, long lineHeight = 24) { return CxFont::FindFont(-1)->GetTextWidth(t, lineHeight); }
    // The pixels of item i of a shown menu at (100, 100) that the window shows other than a
    // whole drawing of its text would: each glyph in the menu's text colour at the line
    // height, from 4 pixels into the item, compared with the text drawn without any limit.
    long MissingInk(CxTextListBox* m, long i, const char* text)
    {
        CxFont* font = CxFont::FindFont(-1);
        const long h = m->GetItemHeight(), line = m->GetLineHeight();
        const long w = font->GetTextWidth(text, line);
        CxDrawSurface whole(w + 40, h, 8);
        whole.FillRect(nullptr, 7);
        CxRect area(4, 0, w + 35, h - 1);
        CxFont::DrawText(&whole, &area, 0, CxString(text), ZYL_TEXT_DEFAULTFORMAT, line, font,
                         font->GetTransparentColor(), 0);
        CxRect r;
        m->GetItem(i)->GetRect(r);
        const unsigned long ink = PaletteRGB(Surface(), 0);
        long wrong = 0;
        for (long y = 0; y < h; ++y)
            for (long x = 4; x < 4 + w; ++x) {
                bool want = winapptest::Peek(&whole, x, y) == 0;
                bool shown = WindowPixel(app->GetHWnd(), 100 + r.left + x, 100 + r.top + y) == ink;
                wrong += want != shown;
            }
        return wrong;
    }
    // The client point in the middle of item i of a menu at (100, 100).
    std::string ItemAt(CxMenu* m, long i)
    {
        CxRect r;
        m->GetItem(i)->GetRect(r);
        return At(100 + (r.left + r.right) / 2, 100 + (r.top + r.bottom) / 2);
    }
    // Runs the menu while xdotool plays the commands; false when it had to be ended.
    bool RunWith(CxMenu* m, const std::vector<std::string>& commands)
    {
        XScript x;
        bool started = false;
        Deadline([m]() { m->EndModal(); });
        std::function<void()> deadline = app->onFrame;
        app->onFrame = [&]() {
            if (!started) {
                started = true;
                x.Start(commands);
            }
            deadline();
        };
        EXPECT_EQ(m->DoModal(), ERR_NONE);
        app->onFrame = nullptr;
        x.Wait();
        Pump();
        return !timedOut;
    }
};

} // namespace

TEST_F(MenuTest, SizesItselfToItsTexts)
{
    CxMenu* m = MakeMenu({"Open", "Save as...", "Quit"});
    long widest = TextWidth("Save as...");
    ASSERT_GT(widest, TextWidth("Open"));
    for (long i = 0; i < 3; ++i) {
        EXPECT_EQ(m->GetItem(i)->GetWidth(), widest + 4);
        EXPECT_EQ(m->GetItem(i)->GetHeight(), 24);
        EXPECT_EQ(m->GetItem(i)->GetPos(), CxPoint(2, i * 24 + 2));
        EXPECT_TRUE(m->GetItem(i)->IsVisible());
    }
    EXPECT_EQ(m->GetItem(2)->GetPos().y, 50);
    EXPECT_EQ(m->GetWidth(), widest + 8);
    EXPECT_EQ(m->GetHeight(), 76);
    EXPECT_EQ(m->GetPageSize(), 3);
    // A menu does not page: every item is placed, also beyond the page.
    m->AddString(CxString("A much longer entry"));
    EXPECT_EQ(m->GetHeight(), 100);
    EXPECT_EQ(m->GetWidth(), TextWidth("A much longer entry") + 8);
    EXPECT_TRUE(m->GetItem(3)->IsVisible());
    // The texts are measured at the line height they are drawn at.
    m->SetLineHeight(12);
    EXPECT_EQ(m->GetItem(0)->GetWidth(), TextWidth("A much longer entry", 12) + 4);
    EXPECT_EQ(m->GetWidth(), TextWidth("A much longer entry", 12) + 8);
    delete m;
}

TEST_F(MenuTest, ACommonMenuWithItsDefaultsShowsEveryItemWhole)
{
    ASSERT_NE(PaletteRGB(Surface(), 0), PaletteRGB(Surface(), 7));
    const char* const texts[] = {"Open", "Save", "Gone", "Exit"};
    // The defaults (the built-in font at line height 24), and a line height at which the
    // last glyph is too narrow for the text's width + 4 alone.
    for (short line : {(short)0, (short)8}) {
        SCOPED_TRACE("line height " + std::to_string(line));
        CxCommonMenu* m = ZYL_NEW CxCommonMenu();
        m->Create(100, 100, 10, 10, nullptr, 0);
        for (const char* t : texts)
            m->AddString(CxString(t));
        if (line)
            m->SetLineHeight(line);
        m->ShowWindow();
        for (int i = 0; i < 3; ++i)
            app->Update(0);
        for (long i = 0; i < 4; ++i)
            EXPECT_EQ(MissingInk(m, i, texts[i]), 0) << texts[i];
        m->HideWindow();
        delete m;
        for (int i = 0; i < 3; ++i)
            app->Update(0);
    }
}

TEST_F(MenuTest, HighlightFollowsThePointerOverEnabledItems)
{
    CxMenu* m = MakeMenu({"One", "Two", "Three"});
    m->OnMouseMove(0, CxPoint(10, 30));
    EXPECT_EQ(m->GetCurSel(), 1);
    CxText* two = static_cast<CxText*>(m->GetItem(1));
    EXPECT_EQ(two->GetTextColor(), 255);
    EXPECT_EQ(two->GetBackColor(), 4);
    EXPECT_EQ(static_cast<CxText*>(m->GetItem(0))->GetTextColor(), 0);

    m->DisableItem(2);   // clears the selection
    EXPECT_EQ(m->GetCurSel(), -1);
    EXPECT_FALSE(m->IsItemEnabled(2));
    CxText* three = static_cast<CxText*>(m->GetItem(2));
    EXPECT_TRUE(three->GetFormat() & ZYL_TEXT_SHADOW);
    EXPECT_EQ(three->GetTextColor(), 248);
    EXPECT_EQ(three->GetShadowColor(), 7);
    m->OnMouseMove(0, CxPoint(10, 55));   // over the disabled item: no selection
    EXPECT_EQ(m->GetCurSel(), -1);
    m->OnMouseMove(0, CxPoint(10, 5));
    EXPECT_EQ(m->GetCurSel(), 0);
    m->OnMouseMove(0, CxPoint(-20, 5));   // off the menu
    EXPECT_EQ(m->GetCurSel(), -1);
    m->SetCurSel(0);
    m->EnableItem(2);
    EXPECT_EQ(m->GetCurSel(), -1);
    EXPECT_TRUE(m->IsItemEnabled(2));
    EXPECT_EQ(three->GetTextColor(), 0);

    // A right release over an enabled item ends the menu with that item.
    m->OnRButtonUp(0, CxPoint(10, 55));
    EXPECT_EQ(m->GetCurSel(), 2);
    delete m;
}

TEST_F(MenuTest, ChosenWithTheMouse)
{
    CxMenu* m = MakeMenu({"One", "Two", "Three"});
    Pump();
    std::string two = ItemAt(m, 1);
    ASSERT_TRUE(RunWith(m, {std::string("search --sync --name \"") + TITLE + "\" windowfocus --sync sleep 0.3 "
                            "mousemove " + two + " sleep 0.3 click 1"}));
    EXPECT_EQ(m->GetCurSel(), 1);
    EXPECT_EQ(CxWindow::GetModalDepth(), 0);
    EXPECT_FALSE(m->IsActive());
    EXPECT_EQ(m->GetPriority(), 0u);
    EXPECT_EQ(CxWindow::GetFocusWindow(), m);   // nobody had the focus before: the menu keeps it

    // A click outside ends it without a choice; a focus window before has it again after.
    CxWindow* other = ZYL_NEW CxWindow();
    other->Create(400, 300, 20, 20, nullptr, 0);
    other->SetFocus();
    ASSERT_TRUE(RunWith(m, {"mousemove " + At(500, 400) + " sleep 0.3 click 1"}));
    EXPECT_EQ(m->GetCurSel(), -1);
    EXPECT_EQ(CxWindow::GetFocusWindow(), other);

    // A click on a disabled item ends it without a choice too.
    m->DisableItem(0);
    ASSERT_TRUE(RunWith(m, {"mousemove " + ItemAt(m, 0) + " sleep 0.3 click 1"}));
    EXPECT_EQ(m->GetCurSel(), -1);

    // The right button: pressed over an enabled item.
    ASSERT_TRUE(RunWith(m, {"mousemove " + ItemAt(m, 2) + " sleep 0.3 click 3"}));
    EXPECT_EQ(m->GetCurSel(), 2);

    // What the screen shows: the chosen item in the selected back colour.
    for (int i = 0; i < 3; ++i)
        app->Update(0);
    CxRect r;
    m->GetItem(2)->GetRect(r);
    EXPECT_EQ(Surface()->GetPixel(100 + r.left + 1, 100 + r.top + 1), 4);
    EXPECT_EQ(WindowPixel(app->GetHWnd(), 100 + r.left + 1, 100 + r.top + 1), PaletteRGB(Surface(), 4));
    delete other;
    delete m;
}

TEST_F(MenuTest, AMenuWithAnErrorDoesNotRun)
{
    CxMenu* m = MakeMenu({"One"});
    m->ReportError(ERR_UNKNOWN, "broken menu");
    long start = app->frames;
    EXPECT_EQ(m->DoModal(), ERR_UNKNOWN);
    EXPECT_EQ(app->frames, start);
    EXPECT_FALSE(m->IsActive());
    delete m;

    // A deleted menu refuses with an error, never with success, and runs nothing.
    alignas(CxMenu) unsigned char storage[sizeof(CxMenu)];
    CxMenu* dead = ::new (storage) CxMenu;
    dead->~CxMenu();
    zyltest::AssertWatch watch;
    EXPECT_EQ(dead->CxMenu::DoModal(), ERR_ASSERT);
    EXPECT_EQ(dead->CxMenu::SelectItemAt(CxPoint(5, 5)), ERR_ASSERT);
    EXPECT_EQ(dead->CxTextListBox::AddString(CxString("x")), ERR_ASSERT);
    EXPECT_EQ(watch.Count(), 3);
    EXPECT_EQ(app->frames, start);
    zyltest::ClearErrors();
}

// The library's message box: its layout for titles and messages of given widths, and the
// box itself under Xvfb, answered with real clicks and keys.
#include "dialog_fixture.h"
#include "scene_fixture.h"
#include "widget_fixture.h"
#include "zylmsgbox.h"

#include <string>

using namespace dialogtest;

namespace {

// A text of about `pixels` pixels in the built-in font (a whole number of glyphs).
std::string TextOf(long pixels)
{
    CxFont* font = CxFont::FindFont(-1);
    long glyph = font ? font->GetCharWidth('x') : 8;
    return std::string((size_t)(pixels / glyph), 'x');
}

long Width(const std::string& s)
{
    return CxFont::FindFont(-1)->GetTextWidth(s.c_str());
}

class MessageBoxLayoutTest : public widgettest::WidgetTest {};

TEST_F(MessageBoxLayoutTest, SizesPlacesAndWrapsByTheTextWidths)
{
    ASSERT_EQ(Width("xxxxxxxx") % 8, 0) << "the table assumes 8-pixel glyphs";
    struct Case {
        long title, message;   // pixels
        bool two;
        long w, h;
        long format;
        long b0x, b1x;
    };
    const Case cases[] = {
        // Narrow texts: the smallest box; one button centred, two side by side.
        {40, 80, false, 200, 150, 0x24, 60, 60},
        {40, 80, true, 200, 150, 0x24, 10, 110},
        // A message at least 10 pixels narrower than the box stays on one line; one that
        // would not fit inside the 172 pixels within the margins widens the box so that it
        // still fits.
        {40, 168, true, 200, 150, 0x24, 10, 110},
        {40, 176, true, 204, 150, 0x24, 12, 112},
        {40, 184, true, 212, 150, 0x24, 16, 116},
        // A message as wide as the box or wider is wrapped in a box of its width: no need to
        // widen.
        {40, 192, true, 200, 150, 0x80, 10, 110},
        {40, 400, true, 400, 150, 0x80, 110, 210},
        {40, 568, true, 568, 150, 0x80, 194, 294},
        {40, 576, true, 576, 150, 0x80, 198, 298},
        {40, 600, true, 600, 150, 0x80, 210, 310},
        // A title wider than the message sizes the box, and widens it to fit inside.
        {304, 40, true, 332, 150, 0x24, 76, 176},
        {296, 300, true, 324, 150, 0x80, 72, 172},
        {576, 40, true, 600, 150, 0x24, 210, 310},
        // Beyond 600 pixels of text the box is 600 wide and 20 pixels higher per 600.
        {40, 1184, true, 600, 170, 0x80, 210, 310},
        {40, 1200, true, 600, 190, 0x80, 210, 310},
        {40, 1304, true, 600, 190, 0x80, 210, 310},
        {640, 40, true, 600, 170, 0x24, 210, 310},
        {40, 12000, true, 600, 400, 0x80, 210, 310},
        {40, 20000, false, 600, 400, 0x80, 260, 260},
    };
    for (const Case& c : cases) {
        std::string title = TextOf(c.title), message = TextOf(c.message);
        SCOPED_TRACE("title " + std::to_string(c.title) + ", message " + std::to_string(c.message));
        ZYL_MSGBOX_LAYOUT l;
        ZylMessageBoxLayout(title.c_str(), message.c_str(), c.two, l);
        EXPECT_EQ(l.nWidth, c.w);
        EXPECT_EQ(l.nHeight, c.h);
        EXPECT_EQ(l.lMessageFormat, c.format);
        EXPECT_EQ(l.nButtons, c.two ? 2 : 1);
        EXPECT_EQ(l.aButton[0].x, c.b0x);
        EXPECT_EQ(l.aButton[0].y, c.h - 40);
        if (c.two) {
            EXPECT_EQ(l.aButton[1].x, c.b1x);
            EXPECT_EQ(l.aButton[1].y, c.h - 40);
        }
        EXPECT_EQ(scenetest::Str(l.cTitle), scenetest::Str(CxRect(10, 10, c.w - 11, 29)));
        EXPECT_EQ(scenetest::Str(l.cMessage), scenetest::Str(CxRect(10, 40, c.w - 11, c.h - 41)));
        // Whatever sits on one line fits inside its area with the text margins.
        if (c.format == 0x24) {
            EXPECT_LE(c.message + 8, l.cMessage.Width());
        }
        EXPECT_LE(c.title + 8, l.cTitle.Width() + (c.title > 572 ? c.title : 0));
    }
}

TEST_F(MessageBoxLayoutTest, WithoutAnApplicationTheFirstButtonAnswers)
{
    EXPECT_EQ(ZylMessageBox("Title", "No application runs", "Continue", "Quit"), 0);
    EXPECT_EQ(CxWindow::GetModalDepth(), 0);
}

class MessageBoxTest : public DialogAppTest {
protected:
    // Shows a box and answers it with the X input that `answer` starts, once the box has
    // been drawn; records the box as drawn on the screen.
    long Run(const char* b2, const std::function<void(const ZYL_MSGBOX_LAYOUT&, long, long)>& answer)
    {
        ZYL_MSGBOX_LAYOUT l;
        ZylMessageBoxLayout("Question", "Is this the box?", b2 != nullptr, l);
        const long x = (640 - l.nWidth) / 2, y = (480 - l.nHeight) / 2;
        Script({{100, [&, x, y]() {
                     drawn = ScreenIndex(x, y) == 7 && ScreenIndex(x + 1, y + 1) == 255 &&
                             ScreenIndex(x + l.nWidth - 1, y + l.nHeight - 1) == 0 &&
                             ScreenIndex(x - 1, y - 1) != 255;
                     // The first button's raised frame where the layout puts it.
                     long bx = x + l.aButton[0].x, by = y + l.aButton[0].y;
                     buttonDrawn = ScreenIndex(bx + 1, by + 1) == 255 && ScreenIndex(bx + 74, by + 24) == 0;
                     answer(l, x, y);
                 }}});
        return ZylMessageBox("Question", "Is this the box?", "Yes", b2);
    }
    bool drawn = false;
    bool buttonDrawn = false;
};

TEST_F(MessageBoxTest, ClickingEachButtonAnswersWithItsIndex)
{
    for (long which : {1L, 0L}) {
        SCOPED_TRACE("button " + std::to_string(which));
        drawn = buttonDrawn = false;
        long r = Run("No", [&](const ZYL_MSGBOX_LAYOUT& l, long x, long y) {
            Click(x + l.aButton[which].x + 37, y + l.aButton[which].y + 12);
        });
        EXPECT_FALSE(TimedOut());
        EXPECT_EQ(r, which);
        EXPECT_TRUE(drawn);
        EXPECT_TRUE(buttonDrawn);
        EXPECT_EQ(CxWindow::GetModalDepth(), 0);
        app->onFrame = nullptr;
    }
}

TEST_F(MessageBoxTest, EnterChoosesTheFirstButtonAndEscapeTheLast)
{
    struct Case {
        const char* key;
        const char* second;
        long result;
    };
    const Case cases[] = {{"Return", "No", 0}, {"Escape", "No", 1}, {"Escape", nullptr, 0}, {"Return", nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.second ? " of two" : " of one"));
        long r = Run(c.second, [&](const ZYL_MSGBOX_LAYOUT&, long, long) { X(FocusThen(std::string("key ") + c.key)); });
        EXPECT_FALSE(TimedOut());
        EXPECT_EQ(r, c.result);
        EXPECT_TRUE(drawn);
    }
}

TEST_F(MessageBoxTest, NoKeyGivesAnAnswerThatEndsTheProgram)
{
    // Told that its last answer ends the program, a box takes no key for that answer: Escape
    // does nothing, and Enter gives the first answer only when it is not the last one too.
    // A click still answers.
    for (const char* second : {"Quit", (const char*)nullptr}) {
        SCOPED_TRACE(second ? "two buttons" : "one button");
        ZYL_MSGBOX_LAYOUT l;
        ZylMessageBoxLayout("Question", "Is this the box?", second != nullptr, l);
        const long x = (640 - l.nWidth) / 2, y = (480 - l.nHeight) / 2;
        // Each key is sent once the box has taken the one before it and is still up after it.
        const long escapes = app->KeyTaken(27), enters = app->KeyTaken(13);
        Script({{100, [&]() { X(FocusThen("key Escape")); }},
                {0, [&]() { X(FocusThen("key Return")); }, [&]() { return app->KeyTaken(27, true) > escapes; }},
                {0, [&]() { Click(x + l.aButton[0].x + 37, y + l.aButton[0].y + 12); },
                 [&]() { return app->KeyTaken(13, true) > enters; }}});
        long r = ZylMessageBox("Question", "Is this the box?", "Go on", second, ZYL_MSGBOX_LAST_ENDS);
        EXPECT_FALSE(TimedOut());
        EXPECT_EQ(r, 0);
        // Enter ended the box of two; the box of one was still up for the click.
        EXPECT_EQ(StepsDone(), second ? 2u : 3u);
        EXPECT_EQ(CxWindow::GetModalDepth(), 0);
    }

    // The fatal-error box: Escape leaves it up, Enter continues; nothing is thrown.
    const long escapes = app->KeyTaken(27);
    Script({{100, [&]() { X(FocusThen("key Escape")); }},
            {0, [&]() { X(FocusThen("key Return")); }, [&]() { return app->KeyTaken(27, true) > escapes; }}});
    bool thrown = false;
    try {
        CxDisplayApp::FatalErrorHandler(ERR_FREAD, "the message");
    } catch (char*) {
        thrown = true;
    }
    EXPECT_FALSE(thrown);
    EXPECT_FALSE(TimedOut());
    EXPECT_EQ(StepsDone(), 2u);
    EXPECT_EQ(CxWindow::GetModalDepth(), 0);
}

TEST_F(MessageBoxTest, TheFatalErrorHandlerShowsTheLibrarysBox)
{
    // "Continue" with a click; then "Quit" throws the string.
    ZYL_MSGBOX_LAYOUT l;
    ZylMessageBoxLayout(CxError::GetErrorText(ERR_FREAD), "the message", TRUE, l);
    const long x = (640 - l.nWidth) / 2, y = (480 - l.nHeight) / 2;
    Script({{100, [&]() { Click(x + l.aButton[0].x + 37, y + l.aButton[0].y + 12); }}});
    CxDisplayApp::FatalErrorHandler(ERR_FREAD, "the message");
    EXPECT_FALSE(TimedOut());
    EXPECT_EQ(CxWindow::GetModalDepth(), 0);
    Script({{100, [&]() { Click(x + l.aButton[1].x + 37, y + l.aButton[1].y + 12); }}});
    bool thrown = false;
    try {
        CxDisplayApp::FatalErrorHandler(ERR_FREAD, "the message");
    } catch (char* what) {
        thrown = std::string(what) == "DisplayAppError";
    }
    EXPECT_TRUE(thrown);
    EXPECT_FALSE(TimedOut());
    EXPECT_EQ(CxWindow::GetModalDepth(), 0);
}

} // namespace

// quibrel.exe end to end: the gun-port probe, gun shots through both flashes, misses, the
// hold-off, mouse shots (also on the labels), every key of the calibration room checked on
// pictures of the window, the statistics and the frame information, and the gun simulator
// aimed at every target of every layout.
#include "quibrel_driver.h"
#include "zyltest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <sstream>

#include "cxdisobj.h"
#include "cxfont.h"
#include "cxsurf.h"
#include "cxtext.h"

using qtest::Frame;
using qtest::Program;

namespace {

enum { HIT = 249, STATS_Y = 449, LABEL_ROWS = 20 };

const qtest::Pictures& Art()
{
    static qtest::Pictures pictures;
    static bool loaded = pictures.Load();
    EXPECT_TRUE(loaded) << "the program's pictures";
    return pictures;
}

// The room's layout rule: rows of two up to four targets, three up to nine, four up to
// twelve; the gap also leads each row and column; nothing starts left of or above the edge.
struct Layout {
    long n = 9, shape = 3, sx = 0, sy = 0;
    std::vector<RECT> Rects() const
    {
        const qtest::Art& a = Art().shapes[shape];
        long perRow = n > 9 ? 4 : (n > 4 ? 3 : 2);
        std::vector<RECT> out;
        long x = sx, y = sy;
        for (long i = 0; i < n; ++i) {
            if (x < 0)
                x = 0;
            if (y < 0)
                y = 0;
            out.push_back(RECT{x, y, x + a.width - 1, y + a.height - 1});
            if (i == 0 || (i + 1) % perRow != 0) {
                x += sx + a.width;
            } else {
                x = sx;
                y += sy + a.height;
            }
        }
        return out;
    }
    POINT Center(long i) const
    {
        RECT r = Rects()[(size_t)i];
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
};

// The 8-bit picture the room should show: background, then the targets in order (later
// ones over earlier ones), hit targets as silhouettes in the hit colour.
std::vector<BYTE> Expected(const Layout& l, const std::set<long>& hits = {})
{
    const qtest::Pictures& p = Art();
    std::vector<BYTE> px = p.back.pixels;
    const qtest::Art& a = p.shapes[l.shape];
    const BYTE key = a.at(0, 0);
    std::vector<RECT> rects = l.Rects();
    for (long i = 0; i < (long)rects.size(); ++i) {
        for (long y = 0; y < a.height; ++y)
            for (long x = 0; x < a.width; ++x) {
                long sx = rects[(size_t)i].left + x, sy = rects[(size_t)i].top + y;
                if (sx >= 640 || sy >= 480 || a.at(x, y) == key)
                    continue;
                px[(size_t)(sy * 640 + sx)] = hits.count(i) ? (BYTE)HIT : a.at(x, y);
            }
    }
    return px;
}

// Mismatching pixels of the frame against an 8-bit picture in the given rows and columns.
long Mismatches(const Frame& f, const std::vector<BYTE>& want, long y0, long y1, long x0 = 0, long x1 = 639,
                std::string* first = nullptr)
{
    long bad = 0;
    for (long y = y0; y <= y1; ++y)
        for (long x = x0; x <= x1; ++x) {
            COLORREF w = Art().palette[want[(size_t)(y * 640 + x)]];
            if (f.at(x, y) != w) {
                if (!bad && first) {
                    char s[96];
                    std::snprintf(s, sizeof(s), "first at (%ld, %ld): %06lx, want %06lx", x, y,
                                  (unsigned long)f.at(x, y), (unsigned long)w);
                    *first = s;
                }
                ++bad;
            }
        }
    return bad;
}

// A failed picture is kept for a look: the frame and the expected picture side by side.
void KeepPicture(const Frame& f, const std::vector<BYTE>& want)
{
    static int n = 0;
    std::string path = zyltest::TempDir("pictures") + "\\..\\quibrel-mismatch-" + std::to_string(++n) + ".ppm";
    std::string ppm = "P6 1280 480 255\n";
    for (long y = 0; y < 480; ++y) {
        for (long x = 0; x < 640; ++x) {
            COLORREF c = f.at(x, y);
            ppm += (char)GetRValue(c);
            ppm += (char)GetGValue(c);
            ppm += (char)GetBValue(c);
        }
        for (long x = 0; x < 640; ++x) {
            COLORREF c = Art().palette[want[(size_t)(y * 640 + x)]];
            ppm += (char)GetRValue(c);
            ppm += (char)GetGValue(c);
            ppm += (char)GetBValue(c);
        }
    }
    zyltest::WriteFile(path, ppm);
    std::printf("picture kept: %s\n", path.c_str());
}

void ExpectRoom(const Frame& f, const Layout& l, const std::set<long>& hits = {}, const char* what = "")
{
    std::string first;
    std::vector<BYTE> want = Expected(l, hits);
    long bad = Mismatches(f, want, LABEL_ROWS, STATS_Y - 1, 0, 639, &first);
    if (bad)
        KeepPicture(f, want);
    EXPECT_EQ(0, bad)
        << what << " (" << l.n << " targets, shape " << l.shape + 1 << ", spacing " << l.sx << ", " << l.sy
        << "): " << first;
}

// What the statistics texts show, drawn by the library's own text objects over the
// background in a scene of this process.
std::vector<BYTE> StatsPicture(long misses, const std::vector<long>& hits)
{
    static bool fonts = CxFont::InitFonts() != 0 || true;
    (void)fonts;
    CxDrawSurface surface(640, 480, 8);
    for (long y = 0; y < 480; ++y)
        for (long x = 0; x < 640; ++x)
            surface.PutPixel(x, y, Art().back.at(x, y));
    CxDisplayObject::SetScreen(&surface);
    std::vector<CxText*> texts;
    auto add = [&texts](long x, long w, const std::string& s) {
        CxText* t = new CxText;
        t->Create(x, STATS_Y, w, 50, nullptr, 0);
        t->SetPriority(0);
        t->SetFont(CxFont::GetDefaultFontId());
        t->SetText(CxString(s.c_str()));
        t->ShowWindow();
        texts.push_back(t);
    };
    add(0, 75, "Misses:" + std::to_string(misses));
    add(75, 75, "Hits on:");
    for (size_t k = 0; k < hits.size(); ++k)
        add(150 + 35 * (long)k, 35, std::to_string(k) + "-" + std::to_string(hits[k]));
    CxDisplayObject::UpdateScreen();
    std::vector<BYTE> px(640 * 480);
    for (long y = 0; y < 480; ++y)
        for (long x = 0; x < 640; ++x)
            px[(size_t)(y * 640 + x)] = (BYTE)surface.GetPixel(x, y);
    for (CxText* t : texts)
        delete t;
    CxDisplayObject::ShutdownDisplay();
    return px;
}

void ExpectStats(const Frame& f, long misses, const std::vector<long>& hits, const char* what = "")
{
    std::string first;
    EXPECT_EQ(0, Mismatches(f, StatsPicture(misses, hits), STATS_Y, 479, 0, 639, &first))
        << what << ": statistics should read Misses:" << misses << " " << first;
}

void ExpectNoStats(const Frame& f)
{
    std::string first;
    EXPECT_EQ(0, Mismatches(f, Art().back.pixels, STATS_Y, 479, 0, 639, &first)) << "statistics hidden: " << first;
}

bool Silhouetted(const Frame& f, const Layout& l, long i)
{
    POINT c = l.Center(i);
    return f.at(c.x, c.y) == Art().palette[HIT];
}

// Sets the number of targets from the start layout (nine) with + and -.
void SetTargets(Program& p, Layout& l, long n)
{
    while (l.n < n) {
        p.Key("plus");
        ++l.n;
    }
    while (l.n > n) {
        p.Key("minus");
        --l.n;
    }
}

class Quibrel : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Art().back.width == 640 && Art().back.height == 480); }
    void TearDown() override
    {
        if (m_cProgram.Running()) {
            EXPECT_TRUE(m_cProgram.Quit()) << "Escape ends the program";
        }
    }
    Program m_cProgram;
};

TEST_F(Quibrel, ProbeFindsTheInterfacePort)
{
    struct Case {
        unsigned short answering;   // the port that answers the probe (0: none)
        int idle;
        unsigned short gun;         // where the program then reads the gun
    };
    const Case cases[] = {{0x207, 14, 0x207}, {0x200, 13, 0x200}, {0, -1, 0x20F}};
    for (const Case& c : cases) {
        Program p;
        ASSERT_TRUE(p.Start(c.answering ? c.answering : 0x20F, c.idle)) << "start";
        Layout l;   // nine targets: pattern 1 is shared by targets 1 and 5
        ASSERT_TRUE(p.GunShot({1, 0})) << "the trigger at port " << std::hex << c.gun << " flashes";
        Frame f = p.Capture();
        EXPECT_TRUE(Silhouetted(f, l, 1)) << "target 1 hit through port " << std::hex << c.gun;
        EXPECT_TRUE(p.Quit());
    }
}

// Regular-expression text that matches `text` literally.
static std::string Literal(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}

TEST_F(Quibrel, WholeRunLogLineByLine)
{
    ASSERT_TRUE(m_cProgram.Start(0x200, 14, 4, "one two"));
    ASSERT_TRUE(m_cProgram.Quit());
    std::vector<std::string> lines = Program::LogLines();
    // Every line starts with a break: the first one is empty.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("", lines[0]);
    lines.erase(lines.begin());

    const std::string title = Literal(
        "[F1]Reset / [1][2][3][4]Shape / [+][-]Number / [Arrows]Spacing / [F4]FlashMode / [F5]Statistics / "
        "[F9]Frame Info");
    const std::string act = " m_NumPreLoadCalls   0";
    struct Line {
        std::string pattern;
        bool optional;   // the driver errors appear only on a machine without that output
    };
    const Line want[] = {
        {"Info: Log Session Opened at \\d\\d:\\d\\d:\\d\\d on \\d\\d/\\d\\d/\\d\\d", false},
        {"Info: " + title + " v1\\.00", false},
        {"Info: Build: (Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123]\\d "
         "\\d\\d:\\d\\d:\\d\\d \\d{4}",
         false},
        {"Info: DebugMode: 3", false},
        {"Info: CommandLine: one two", false},
        {"Info: Initializing " + title + "\\.\\.\\.", false},
        {"Info: ComputerName: .*", false},
        {"Info: OS Version: .+", false},
        {"Info: CPU Version: .+", false},
        {"Info: CPU Speed: \\d+", false},
        {"Info: MMX Support: (Yes|No)", false},
        {"Info: DirectX Installed: (Yes|No)", false},
        {"Info: Free Physical Memory: \\d+", false},
        // Digital sound first, then music.
        {"Info: MSS32\\.DLL version: .*", false},
        {"Info: Using WAVEOUT instead of DirectSound", false},
        {"Error: Could not find a valid WAVE output Driver\\. AIL_Error: .* in .*cxwave\\.cpp\\(\\d+\\)", true},
        {"Error: Could not find a valid MIDI output Driver\\. AIL_Error: .* in .*cxmidi\\.cpp\\(\\d+\\)", true},
        // The activities after the sound; the room made current and started.
        {"Info: activty (\\d+) CONSTRUCT" + act, false},
        {"Info: act (\\d+) START" + act, false},
        {"Info: ACTIVITY (\\d+) PRELOAD" + act, false},
        {"Info: CxWindowApp::RunApp\\(\\)", false},
        {"Info: CxApp::RunApp - Available Physical Memory: \\d+", false},
        // The shut-down: the activity stopped, then the last steps of the base.
        {"Info: act (\\d+) STOP" + act, false},
        {"Info: Shutting down " + title + "\\.\\.\\.", false},
        {"Info: CxApp::PostShutDown - Available Physical Memory: \\d+", false},
        // The leak report: no block left.
        {"Info: Max memory footprint: \\d+", false},
        {"Info: Log Session Closed", false},
    };
    std::string log;
    for (const std::string& l : lines)
        log += "  | " + l + "\n";
    size_t at = 0;
    std::string address;
    for (const Line& w : want) {
        std::smatch m;
        bool match = at < lines.size() && std::regex_match(lines[at], m, std::regex(w.pattern));
        if (!match) {
            EXPECT_TRUE(w.optional) << "line " << at << " should match " << w.pattern << "\n" << log;
            if (!w.optional)
                return;
            continue;
        }
        // The four traces are of the same activity.
        if (w.pattern.find(act) != std::string::npos) {
            if (address.empty())
                address = m[1];
            EXPECT_EQ(address, std::string(m[1])) << lines[at];
        }
        ++at;
    }
    EXPECT_EQ(lines.size(), at) << "lines after the end of the session\n" << log;
}

TEST_F(Quibrel, AltF4EndsTheProgram)
{
    ASSERT_TRUE(m_cProgram.Start());
    m_cProgram.Key("alt+F4");
    EXPECT_TRUE(m_cProgram.WaitEnd(15000));
}

TEST_F(Quibrel, GunShotsThroughBothFlashesNameTheTarget)
{
    struct Shot {
        long targets;
        std::vector<int> patterns;
        long hit;   // -1: a miss when the window closes
    };
    const Shot shots[] = {
        {4, {3}, 3},        {4, {0}, 0},       {5, {2}, 2},       {5, {0, 1}, 0},   {5, {0, 2}, 4},
        {6, {1, 2}, 5},     {6, {1, 3}, -1},   {6, {1, 1, 2}, 5}, {9, {2, 1}, 6},   {9, {0, 3}, 8},
        {9, {2, 3}, -1},    {12, {3, 2}, 11},  {12, {3, 0}, 3},   {12, {1, 3}, 9},  {12, {0, 1}, 0},
    };
    ASSERT_TRUE(m_cProgram.Start());
    Layout l;
    std::vector<long> hits(12, 0);
    long misses = 0;
    for (const Shot& s : shots) {
        SetTargets(m_cProgram, l, s.targets);
        ASSERT_TRUE(m_cProgram.GunShot(s.patterns)) << "flash with " << s.targets << " targets";
        Frame f = m_cProgram.Capture();
        std::set<long> hitSet;
        if (s.hit >= 0) {
            hitSet.insert(s.hit);
            ++hits[(size_t)s.hit];
        } else {
            ++misses;
        }
        ExpectRoom(f, l, hitSet, "after the shot");
    }
    m_cProgram.Key("F5");
    ExpectStats(m_cProgram.Capture(), misses, std::vector<long>(hits.begin(), hits.begin() + l.n), "after the shots");
}

TEST_F(Quibrel, EndCodeAndTimeOutAreMissesAndTheHoldOffDropsEvents)
{
    ASSERT_TRUE(m_cProgram.Start());
    Layout l;
    m_cProgram.Key("F1");   // four targets
    l.n = 4;
    m_cProgram.Key("F5");
    ExpectStats(m_cProgram.Capture(), 0, {0, 0, 0, 0}, "start");
    EXPECT_TRUE(m_cProgram.GunShot({}, 13));   // end of the shot, nothing seen
    EXPECT_TRUE(m_cProgram.GunShot({}, -1));   // the flash window runs out
    ExpectRoom(m_cProgram.Capture(), l, {}, "two misses");
    ExpectStats(m_cProgram.Capture(), 2, {0, 0, 0, 0}, "code 13 and the time-out");

    // A hit, then at once a trigger and a pattern: within the hold-off both are dropped,
    // so no flash removes the silhouette and target 2 is not hit.
    m_cProgram.Code(7);
    ASSERT_TRUE(m_cProgram.WaitFlashWait());
    m_cProgram.Code(3 + 0);
    Sleep(20);
    m_cProgram.Code(14);
    Sleep(20);
    m_cProgram.Code(7);
    Sleep(20);
    m_cProgram.Code(3 + 2);
    Sleep(20);
    m_cProgram.Code(13);
    Sleep(20);
    m_cProgram.Code(14);
    Sleep(300);
    ExpectRoom(m_cProgram.Capture(), l, {0}, "events dropped in the hold-off");
    // Reload, then the next shot after the hold-off counts.
    m_cProgram.Code(8);
    m_cProgram.WaitFrames(4);
    m_cProgram.Code(14);
    m_cProgram.WaitFrames(4);
    EXPECT_TRUE(m_cProgram.GunShot({1}));
    ExpectRoom(m_cProgram.Capture(), l, {1}, "after the hold-off");
    ExpectStats(m_cProgram.Capture(), 2, {1, 1, 0, 0}, "hold-off");
}

TEST_F(Quibrel, MouseShotsOnTargetsBackgroundAndInFlashMode)
{
    ASSERT_TRUE(m_cProgram.Start());
    Layout l;   // nine targets: a second flash for every pattern
    POINT c = l.Center(7);
    m_cProgram.RightClick(c.x, c.y);
    ExpectRoom(m_cProgram.Capture(), l, {7}, "right click on target 7");
    m_cProgram.RightClick(600, 300);   // the background
    ExpectRoom(m_cProgram.Capture(), l, {}, "right click on the background");
    m_cProgram.RightClick(600, 478);   // the bottom rows: read upward, still the background
    m_cProgram.Key("F1");
    l.n = 4;
    m_cProgram.Key("F4");   // flash mode
    c = l.Center(2);
    m_cProgram.RightClick(c.x, c.y);
    ExpectRoom(m_cProgram.Capture(), l, {2}, "right click in flash mode");
    m_cProgram.Key("F4");
    c = l.Center(3);
    m_cProgram.RightClick(c.x, c.y);
    ExpectRoom(m_cProgram.Capture(), l, {3}, "right click back in normal mode");
    m_cProgram.Key("F5");
    ExpectStats(m_cProgram.Capture(), 2, {0, 0, 1, 1}, "mouse shots");
}

TEST_F(Quibrel, ClicksOnTheLabelsReachTheRoom)
{
    ASSERT_TRUE(m_cProgram.Start());
    Layout l;
    // The frame-rate label (0, 0, 100 x 20) stands over target 0: the flash shows over it.
    m_cProgram.RightClick(50, 10);
    Frame f = m_cProgram.Capture();
    ExpectRoom(f, l, {0}, "right click on the frame-rate label");
    // The labels stand over the room again.
    EXPECT_EQ(Art().palette[255], f.at(98, 1)) << "the frame-rate label";
    EXPECT_EQ(Art().palette[255], f.at(638, 1)) << "the mouse label";
    // The mouse label (540 to 639) over the background: a miss.
    m_cProgram.RightClick(600, 10);
    m_cProgram.Key("F5");
    ExpectStats(m_cProgram.Capture(), 1, {1, 0, 0, 0, 0, 0, 0, 0, 0}, "clicks on the labels");
}

TEST_F(Quibrel, EveryKeyOfTheRoomChangesTheLayout)
{
    ASSERT_TRUE(m_cProgram.Start());
    Layout l;
    ExpectRoom(m_cProgram.Capture(), l, {}, "start");
    struct Step {
        const char* keys;
        long n, shape, sx, sy;
    };
    const Step steps[] = {
        {"plus", 10, 3, 0, 0},   {"minus minus", 8, 3, 0, 0}, {"1", 8, 0, 0, 0},     {"2", 8, 1, 0, 0},
        {"3", 8, 2, 0, 0},       {"Right", 8, 2, 15, 0},      {"Up Up", 8, 2, 15, 30}, {"Left Left Left", 8, 2, -30, 30},
        {"Down Down Down", 8, 2, -30, -15},                  {"4", 8, 3, -30, -15},  {"F1", 4, 3, 0, 0},
        {"space", 4, 3, 0, 0},   {"F3 F10 5", 4, 3, 0, 0},
        {"plus plus plus plus plus plus plus plus plus", 12, 3, 0, 0}, {"plus", 12, 3, 0, 0},
        {"F1 minus minus minus", 1, 3, 0, 0},                {"minus", 1, 3, 0, 0},  {"2 plus", 2, 1, 0, 0},
    };
    for (const Step& s : steps) {
        m_cProgram.Key(s.keys);
        l.n = s.n;
        l.shape = s.shape;
        l.sx = s.sx;
        l.sy = s.sy;
        ExpectRoom(m_cProgram.Capture(), l, {}, s.keys);
    }
    // Any key rebuilds the targets: a hit's silhouette goes with it.
    POINT c = l.Center(1);
    m_cProgram.RightClick(c.x, c.y);
    ExpectRoom(m_cProgram.Capture(), l, {1}, "hit");
    m_cProgram.Key("F12");
    ExpectRoom(m_cProgram.Capture(), l, {}, "after a key that does nothing else");
}

TEST_F(Quibrel, StatisticsAndFrameInformation)
{
    ASSERT_TRUE(m_cProgram.Start());
    ExpectNoStats(m_cProgram.Capture());
    m_cProgram.Key("F5");
    ExpectStats(m_cProgram.Capture(), 0, std::vector<long>(9, 0), "F5");
    m_cProgram.Key("F1");   // four targets: five texts hidden, kept
    ExpectStats(m_cProgram.Capture(), 0, std::vector<long>(4, 0), "four targets");
    m_cProgram.Key("plus plus plus plus plus");
    ExpectStats(m_cProgram.Capture(), 0, std::vector<long>(9, 0), "nine again");
    m_cProgram.Key("F5");
    ExpectNoStats(m_cProgram.Capture());

    // F9: the frame-rate text in the top-right corner, first after a little over a second.
    auto corner = [](const Frame& f) {
        std::vector<COLORREF> px;
        for (long y = 0; y < 20; ++y)
            for (long x = 560; x < 640; ++x)
                px.push_back(f.at(x, y));
        return px;
    };
    std::vector<COLORREF> before = corner(m_cProgram.Capture());
    m_cProgram.Key("F9");
    Sleep(1600);
    Frame on = m_cProgram.Capture();
    EXPECT_NE(before, corner(on)) << "F9 shows the frame rate";
    ExpectRoom(on, Layout(), {}, "full redraws");
    m_cProgram.Key("F9");
    Sleep(200);
    EXPECT_EQ(before, corner(m_cProgram.Capture())) << "F9 again hides it";
}

// The simulator's report of one shot.
struct SimShot {
    int first = -1, second = -1;
    double tRead = 0, tFirst = 0, tSecond = 0, tClear = 0;
};

std::vector<SimShot> ParseSimulator(const std::string& out)
{
    std::vector<SimShot> shots;
    std::istringstream in(out);
    std::string line;
    std::regex re(R"(shot \d+ at -?\d+,-?\d+: trigger read after ([\d.]+) ms, first (\d) after ([\d.]+) ms(?:, second (\d) after ([\d.]+) ms)?(?:, cleared after ([\d.]+) ms)?)");
    while (std::getline(in, line)) {
        std::smatch m;
        if (line.rfind("shot ", 0) == 0) {
            SimShot s;
            if (std::regex_search(line, m, re)) {
                s.tRead = std::stod(m[1]);
                s.first = std::stoi(m[2]);
                s.tFirst = std::stod(m[3]);
                if (m[4].matched) {
                    s.second = std::stoi(m[4]);
                    s.tSecond = std::stod(m[5]);
                }
                if (m[6].matched)
                    s.tClear = std::stod(m[6]);
            }
            shots.push_back(s);
        }
    }
    return shots;
}

TEST_F(Quibrel, SimulatorAimedAtEachTargetOfEveryLayoutNamesIt)
{
    ASSERT_TRUE(m_cProgram.Start());
    Layout l;
    m_cProgram.Key("F5");
    m_cProgram.Key("F1 minus minus minus");
    l.n = 1;
    std::vector<long> hits(12, 0);
    for (long n = 1; n <= 12; ++n) {
        if (n > 1) {
            m_cProgram.Key("plus");
            l.n = n;
        }
        std::string args = "--start 100 --interval 300";
        for (long i = 0; i < n; ++i) {
            POINT c = l.Center(i);
            args += " " + std::to_string(c.x) + "," + std::to_string(c.y);
        }
        std::string out;
        ASSERT_EQ(0, qtest::RunSimulator(m_cProgram, args, &out)) << out;
        std::vector<SimShot> shots = ParseSimulator(out);
        ASSERT_EQ((size_t)n, shots.size()) << out;
        double worst = 0, worstClear = 0;
        for (long i = 0; i < n; ++i) {
            const SimShot& s = shots[(size_t)i];
            EXPECT_EQ(i % 4, s.first) << "first flash of target " << i << " of " << n << "\n" << out;
            bool second = n > 4 && (i % 4) + 4 < n;
            EXPECT_EQ(second, s.second >= 0) << "second flash for target " << i << " of " << n << "\n" << out;
            // Times from the program's read of the trigger, where its flash window opens. They are
            // reported, not asserted: a shot decided late is a miss, which the counts show.
            double decided = (second ? s.tSecond : s.tFirst) - s.tRead;
            EXPECT_GT(s.tClear, 0.0) << "the patterns go once the target is decided";
            worst = std::max(worst, decided);
            worstClear = std::max(worstClear, s.tClear - s.tRead);
            ++hits[(size_t)i];
        }
        std::printf("[ timing ] %2ld targets: deciding pattern reported at most %.1f ms after the program read "
                    "the trigger, patterns gone at most %.1f ms after it\n",
                    n, worst, worstClear);
        Frame f = m_cProgram.Capture();
        ExpectRoom(f, l, {n - 1}, "after the simulator's shots");
        ExpectStats(f, 0, std::vector<long>(hits.begin(), hits.begin() + n), "simulator's hits");
    }
    // Flash mode: the stripes stand inside a black frame; the gun still names every target.
    m_cProgram.Key("F4");
    std::string args = "--start 100 --interval 300";
    for (long i = 0; i < 12; ++i) {
        POINT c = l.Center(i);
        args += " " + std::to_string(c.x) + "," + std::to_string(c.y);
        ++hits[(size_t)i];
    }
    std::string out;
    ASSERT_EQ(0, qtest::RunSimulator(m_cProgram, args, &out)) << out;
    std::vector<SimShot> shots = ParseSimulator(out);
    ASSERT_EQ(12u, shots.size()) << out;
    for (long i = 0; i < 12; ++i)
        EXPECT_EQ(i % 4, shots[(size_t)i].first) << "flash mode, target " << i << "\n" << out;
    ExpectStats(m_cProgram.Capture(), 0, hits, "simulator's hits in flash mode");
}

} // namespace

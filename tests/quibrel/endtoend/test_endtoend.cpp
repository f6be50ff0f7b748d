// quibrel.exe end to end: the gun-port probe, gun shots through both flashes, misses, the
// hold-off, mouse shots (also on the labels), every key of the calibration room checked on
// pictures of the window, the statistics and the frame information, and the gun simulator
// aimed at every target of every layout.
//
// Every step waits for the program to have taken it (a key, a click, each gun code) and every
// picture is waited for, however busy the machine. The program gives the gun 65 ms of its
// own clock after each flash: a gun shot that the driver or the simulator could not give in
// time is fired again (at most MAX_ATTEMPTS times, each said so in the output), and the miss
// that the program may have counted for it (it saw no pattern) is allowed for, that one and
// no other.
#include "quibrel_driver.h"
#include "zyltest.h"

#include <gtest/gtest.h>

#include <algorithm>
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

bool Matches(const Frame& f, const std::vector<BYTE>& want, long y0, long y1, long x0 = 0, long x1 = 639)
{
    return Mismatches(f, want, y0, y1, x0, x1) == 0;
}

// The room as expected, once the window shows it (or the patience has run out).
void ExpectRoomShown(Program& p, const Layout& l, const std::set<long>& hits = {}, const char* what = "")
{
    const std::vector<BYTE> want = Expected(l, hits);
    ExpectRoom(p.Shown([&want](const Frame& f) { return Matches(f, want, LABEL_ROWS, STATS_Y - 1); }), l, hits, what);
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

void ExpectStatsShown(Program& p, long misses, const std::vector<long>& hits, const char* what = "")
{
    const std::vector<BYTE> want = StatsPicture(misses, hits);
    ExpectStats(p.Shown([&want](const Frame& f) { return Matches(f, want, STATS_Y, 479); }), misses, hits, what);
}

// The same, where target i may show up to repeats[i] hits more: hits that the program may
// have counted twice, its deciding pattern left on the interface past the hold-off.
void ExpectStatsShown(Program& p, long misses, const std::vector<long>& hits, const std::vector<long>& repeats,
                      const char* what)
{
    std::vector<std::vector<long>> options{hits};
    for (size_t i = 0; i < hits.size() && i < repeats.size(); ++i)
        for (size_t k = 0, n = options.size(); k < n; ++k)
            for (long extra = 1; extra <= repeats[i]; ++extra) {
                std::vector<long> o = options[k];
                o[i] += extra;
                options.push_back(o);
            }
    std::vector<std::vector<BYTE>> wants;
    for (const std::vector<long>& o : options)
        wants.push_back(StatsPicture(misses, o));
    auto shown = [&wants](const Frame& f) {
        for (size_t k = 0; k < wants.size(); ++k)
            if (Matches(f, wants[k], STATS_Y, 479))
                return (long)k;
        return -1L;
    };
    const Frame f = p.Shown([&shown](const Frame& f) { return shown(f) >= 0; });
    const long k = shown(f);
    if (k < 0) {
        ExpectStats(f, misses, hits, what);
        return;
    }
    if (k > 0) {
        std::string counts;
        for (long h : options[(size_t)k])
            counts += " " + std::to_string(h);
        std::printf("[ repeat   ] %s: hits%s, counting a hit twice\n", what, counts.c_str());
    }
}

void ExpectNoStatsShown(Program& p)
{
    std::string first;
    Frame f = p.Shown([](const Frame& f) { return Matches(f, Art().back.pixels, STATS_Y, 479); });
    EXPECT_EQ(0, Mismatches(f, Art().back.pixels, STATS_Y, 479, 0, 639, &first)) << "statistics hidden: " << first;
}

// The statistics as the window shows them, read by matching each text with the library's
// own drawing of the candidate numbers: text 0 the misses, then one per target.
struct Stats {
    long misses = -1;
    std::vector<long> hits;
};

class StatsReader {
public:
    // Targets 0 to n - 1; every count between lo and hi.
    StatsReader(long n, long lo, long hi) : m_nTargets(n), m_nLow(lo)
    {
        for (long v = lo; v <= hi; ++v)
            m_aPictures.push_back(StatsPicture(v, std::vector<long>((size_t)n, v)));
    }
    // -1 for a text that shows none of the candidates.
    Stats Read(const Frame& f) const
    {
        Stats s;
        s.misses = Find(f, 0, 74);
        for (long k = 0; k < m_nTargets; ++k)
            s.hits.push_back(Find(f, 150 + 35 * k, 150 + 35 * k + 34));
        return s;
    }

private:
    long Find(const Frame& f, long x0, long x1) const
    {
        for (size_t i = 0; i < m_aPictures.size(); ++i)
            if (Matches(f, m_aPictures[i], STATS_Y, 479, x0, x1))
                return m_nLow + (long)i;
        return -1;
    }
    long m_nTargets;
    long m_nLow;
    std::vector<std::vector<BYTE>> m_aPictures;
};

// The most attempts at one gun shot (or rounds of the simulator's shots, or runs of a timed
// sequence): far more than a busy machine needs, few enough to end a run whose program never
// takes its shots in time.
enum { MAX_ATTEMPTS = 25 };

// A gun shot given by the driver at the room of layout l, which should hit target `hit`
// (-1: a miss). An attempt whose codes the program may have read too late, by its clock, is
// looked at: the room shows the hit (it stands) or no hit, a miss the program counted, which
// is added to *extraMisses before the shot is fired again. Anything else fails. A hit that the
// program may have counted twice is added to (*repeats)[hit].
bool Shoot(Program& p, const Layout& l, const std::vector<int>& patterns, int endCode, long hit, long* extraMisses,
           const std::string& what, std::vector<long>* repeats = nullptr)
{
    const std::vector<BYTE> none = Expected(l), withHit = hit >= 0 ? Expected(l, {hit}) : none;
    for (int attempt = 1; attempt <= MAX_ATTEMPTS; ++attempt) {
        const qtest::GunShotResult r = p.GunShot(patterns, endCode);
        if (!r.taken) {
            ADD_FAILURE() << what << ": the trigger was not taken";
            return false;
        }
        if (r.mayRepeat && hit >= 0) {
            std::printf("[ repeat   ] %s: the pattern stayed on the interface past the hold-off; target %ld may "
                        "count this hit twice\n", what.c_str(), hit);
            if (repeats)
                ++(*repeats)[(size_t)hit];
        }
        if (r.inTime)
            return true;
        const Frame f = p.Shown([&](const Frame& f) {
            return Matches(f, none, LABEL_ROWS, STATS_Y - 1) || Matches(f, withHit, LABEL_ROWS, STATS_Y - 1);
        });
        if (hit >= 0 && Matches(f, withHit, LABEL_ROWS, STATS_Y - 1)) {
            std::printf("[ late     ] %s: %s; the program hit target %ld all the same\n", what.c_str(), r.why.c_str(), hit);
            return true;
        }
        if (!Matches(f, none, LABEL_ROWS, STATS_Y - 1)) {
            ExpectRoom(f, l, {}, (what + ", late: a miss or the hit").c_str());
            return false;
        }
        ++*extraMisses;
        std::printf("[ re-fire  ] %s, attempt %d of %d: %s; the program counted a miss%s\n", what.c_str(), attempt,
                    (int)MAX_ATTEMPTS, r.why.c_str(), attempt < MAX_ATTEMPTS ? "; fired again" : "");
    }
    ADD_FAILURE() << what << ": not given in time in " << MAX_ATTEMPTS << " attempts";
    return false;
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
    void SetUp() override
    {
        ASSERT_TRUE(Art().back.width == 640 && Art().back.height == 480);
        m_cProgram.SetInputWatch(true);
    }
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
        p.SetInputWatch(true);
        ASSERT_TRUE(p.Start(c.answering ? c.answering : 0x20F, c.idle)) << "start";
        Layout l;   // nine targets: pattern 1 is shared by targets 1 and 5
        long misses = 0;
        char what[64];
        std::snprintf(what, sizeof(what), "the shot through port %x", c.gun);
        ASSERT_TRUE(Shoot(p, l, {1, 0}, 13, 1, &misses, what));
        Frame f = p.Shown([&l](const Frame& f) { return Silhouetted(f, l, 1); });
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
    m_cProgram.SetInputWatch(false);   // no message spy: the log line by line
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
    EXPECT_TRUE(m_cProgram.WaitEnd((DWORD)qtest::PATIENCE_MS));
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
    std::vector<long> hits(12, 0), repeats(12, 0);
    long misses = 0;
    for (const Shot& s : shots) {
        SetTargets(m_cProgram, l, s.targets);
        std::string what = std::to_string(s.targets) + " targets, patterns";
        for (int c : s.patterns)
            what += " " + std::to_string(c);
        ASSERT_TRUE(Shoot(m_cProgram, l, s.patterns, 13, s.hit, &misses, what, &repeats)) << what;
        std::set<long> hitSet;
        if (s.hit >= 0) {
            hitSet.insert(s.hit);
            ++hits[(size_t)s.hit];
        } else {
            ++misses;
        }
        ExpectRoomShown(m_cProgram, l, hitSet, "after the shot");
    }
    m_cProgram.Key("F5");
    ExpectStatsShown(m_cProgram, misses, std::vector<long>(hits.begin(), hits.begin() + l.n),
                     std::vector<long>(repeats.begin(), repeats.begin() + l.n), "after the shots");
}

TEST_F(Quibrel, EndCodeAndTimeOutAreMissesAndTheHoldOffDropsEvents)
{
    // The hold-off is a time: each event must be read within 200 ms of the decision by the
    // program's clock. A run in which an event could not be given that soon shows nothing of
    // the hold-off, and what the late event did is not known: the run is made again, with a
    // new program, and said so.
    using qtest::HOLD_OFF_MS;
    for (int run = 1; run <= MAX_ATTEMPTS; ++run) {
        Program p;
        p.SetInputWatch(true);
        ASSERT_TRUE(p.Start());
        Layout l;
        p.Key("F1");   // four targets
        l.n = 4;
        p.Key("F5");
        ExpectStatsShown(p, 0, {0, 0, 0, 0}, "start");
        long misses = 2;
        EXPECT_TRUE(Shoot(p, l, {}, 13, -1, &misses, "end of the shot, nothing seen"));
        EXPECT_TRUE(Shoot(p, l, {}, -1, -1, &misses, "the flash window runs out"));
        ExpectRoomShown(p, l, {}, "two misses");
        ExpectStatsShown(p, misses, {0, 0, 0, 0}, "code 13 and the time-out");

        // A hit, then at once a trigger and a pattern: within the hold-off both are dropped,
        // so no flash removes the silhouette and target 2 is not hit.
        CxCodeWatch trigger = p.Give(7, 2);
        ASSERT_TRUE(p.WaitFor(trigger, CxCodeWatch::TAKEN)) << "the trigger";
        CxCodeWatch pattern = p.Give(3 + 0);
        ASSERT_TRUE(p.WaitFor(pattern, CxCodeWatch::TAKEN)) << "the pattern";
        std::string late;
        if (ZylTicksBetween(trigger.UnreadTicks(), pattern.TicksAt(CxCodeWatch::LOADED)) >= qtest::FLASH_WINDOW_MS)
            late = "the pattern was read after the flash window";
        // The decision, and its hold-off, came once the pattern had been read.
        const DWORD decided = pattern.UnreadTicks();
        DWORD lastRead = pattern.TicksAt(CxCodeWatch::TAKEN);
        for (int code : {14, 7, 3 + 2, 13, 14}) {
            if (!late.empty())
                break;
            if (ZylTicksBetween(decided, p.Ticks()) > HOLD_OFF_MS) {
                late = "code " + std::to_string(code) + " could not be given within the hold-off";
                break;
            }
            CxCodeWatch c = p.Give(code);
            ASSERT_TRUE(p.WaitFor(c, CxCodeWatch::TAKEN)) << "code " << code;
            lastRead = c.TicksAt(CxCodeWatch::TAKEN);
            if (ZylTicksBetween(decided, lastRead) > HOLD_OFF_MS)
                late = "code " + std::to_string(code) + " was read after the hold-off";
        }
        if (!late.empty()) {
            std::printf("[ again    ] run %d: %s; the run is made again with a new program\n", run, late.c_str());
            p.Quit();
            continue;
        }
        p.WaitTicksPast(lastRead, HOLD_OFF_MS);
        ExpectRoomShown(p, l, {0}, "events dropped in the hold-off");
        // Reload, then the next shot after the hold-off counts.
        CxCodeWatch reload = p.Give(8);
        EXPECT_TRUE(p.WaitFor(reload, CxCodeWatch::TAKEN)) << "reload";
        CxCodeWatch idle = p.Give(14);
        EXPECT_TRUE(p.WaitFor(idle, CxCodeWatch::TAKEN)) << "idle";
        std::vector<long> repeats(4, 0);
        EXPECT_TRUE(Shoot(p, l, {1}, 13, 1, &misses, "after the hold-off", &repeats));
        ExpectRoomShown(p, l, {1}, "after the hold-off");
        ExpectStatsShown(p, misses, {1, 1, 0, 0}, repeats, "hold-off");
        EXPECT_TRUE(p.Quit());
        return;
    }
    FAIL() << "the hold-off could not be given in time in " << MAX_ATTEMPTS << " runs";
}

TEST_F(Quibrel, MouseShotsOnTargetsBackgroundAndInFlashMode)
{
    ASSERT_TRUE(m_cProgram.Start());
    Layout l;   // nine targets: a second flash for every pattern
    POINT c = l.Center(7);
    m_cProgram.RightClick(c.x, c.y);
    ExpectRoomShown(m_cProgram, l, {7}, "right click on target 7");
    m_cProgram.RightClick(600, 300);   // the background
    ExpectRoomShown(m_cProgram, l, {}, "right click on the background");
    m_cProgram.RightClick(600, 478);   // the bottom rows: read upward, still the background
    m_cProgram.Key("F1");
    l.n = 4;
    m_cProgram.Key("F4");   // flash mode
    c = l.Center(2);
    m_cProgram.RightClick(c.x, c.y);
    ExpectRoomShown(m_cProgram, l, {2}, "right click in flash mode");
    m_cProgram.Key("F4");
    c = l.Center(3);
    m_cProgram.RightClick(c.x, c.y);
    ExpectRoomShown(m_cProgram, l, {3}, "right click back in normal mode");
    m_cProgram.Key("F5");
    ExpectStatsShown(m_cProgram, 2, {0, 0, 1, 1}, "mouse shots");
}

TEST_F(Quibrel, ClicksOnTheLabelsReachTheRoom)
{
    ASSERT_TRUE(m_cProgram.Start());
    Layout l;
    // The frame-rate label (0, 0, 100 x 20) stands over target 0: the flash shows over it.
    m_cProgram.RightClick(50, 10);
    const std::vector<BYTE> want = Expected(l, {0});
    Frame f = m_cProgram.Shown([&want](const Frame& f) {
        return Matches(f, want, LABEL_ROWS, STATS_Y - 1) && f.at(98, 1) == Art().palette[255] &&
               f.at(638, 1) == Art().palette[255];
    });
    ExpectRoom(f, l, {0}, "right click on the frame-rate label");
    // The labels stand over the room again.
    EXPECT_EQ(Art().palette[255], f.at(98, 1)) << "the frame-rate label";
    EXPECT_EQ(Art().palette[255], f.at(638, 1)) << "the mouse label";
    // The mouse label (540 to 639) over the background: a miss.
    m_cProgram.RightClick(600, 10);
    m_cProgram.Key("F5");
    ExpectStatsShown(m_cProgram, 1, {1, 0, 0, 0, 0, 0, 0, 0, 0}, "clicks on the labels");
}

TEST_F(Quibrel, EveryKeyOfTheRoomChangesTheLayout)
{
    ASSERT_TRUE(m_cProgram.Start());
    Layout l;
    ExpectRoomShown(m_cProgram, l, {}, "start");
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
        ExpectRoomShown(m_cProgram, l, {}, s.keys);
    }
    // Any key rebuilds the targets: a hit's silhouette goes with it.
    POINT c = l.Center(1);
    m_cProgram.RightClick(c.x, c.y);
    ExpectRoomShown(m_cProgram, l, {1}, "hit");
    m_cProgram.Key("F12");
    ExpectRoomShown(m_cProgram, l, {}, "after a key that does nothing else");
}

TEST_F(Quibrel, StatisticsAndFrameInformation)
{
    ASSERT_TRUE(m_cProgram.Start());
    ExpectNoStatsShown(m_cProgram);
    m_cProgram.Key("F5");
    ExpectStatsShown(m_cProgram, 0, std::vector<long>(9, 0), "F5");
    m_cProgram.Key("F1");   // four targets: five texts hidden, kept
    ExpectStatsShown(m_cProgram, 0, std::vector<long>(4, 0), "four targets");
    m_cProgram.Key("plus plus plus plus plus");
    ExpectStatsShown(m_cProgram, 0, std::vector<long>(9, 0), "nine again");
    m_cProgram.Key("F5");
    ExpectNoStatsShown(m_cProgram);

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
    Frame on = m_cProgram.Shown([&](const Frame& f) { return corner(f) != before; });
    EXPECT_NE(before, corner(on)) << "F9 shows the frame rate";
    ExpectRoom(on, Layout(), {}, "full redraws");
    m_cProgram.Key("F9");
    EXPECT_EQ(before, corner(m_cProgram.Shown([&](const Frame& f) { return corner(f) == before; })))
        << "F9 again hides it";
}

// The simulator's report of one shot.
struct SimShot {
    bool read = false;      // the program read the trigger
    bool watched = false;   // every answer was read within the program's flash window
    bool mayRepeat = false; // the first answer stayed past the hold-off: its hit may count twice
    int first = -1, second = -1;
    double tRead = 0, tFirst = 0, tSecond = 0, tClear = 0;
    std::string line;
};

std::vector<SimShot> ParseSimulator(const std::string& out)
{
    std::vector<SimShot> shots;
    std::istringstream in(out);
    std::string line;
    const std::regex read(R"(: trigger read after ([\d.]+) ms)"), first(R"(, first (\d) after ([\d.]+) ms)"),
        second(R"(, second (\d) after ([\d.]+) ms)"), cleared(R"(, cleared after ([\d.]+) ms)");
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("shot ", 0) != 0)
            continue;
        SimShot s;
        s.line = line;
        std::smatch m;
        if (std::regex_search(line, m, read)) {
            s.read = true;
            s.tRead = std::stod(m[1]);
        }
        if (std::regex_search(line, m, first)) {
            s.first = std::stoi(m[1]);
            s.tFirst = std::stod(m[2]);
        }
        if (std::regex_search(line, m, second)) {
            s.second = std::stoi(m[1]);
            s.tSecond = std::stod(m[2]);
        }
        if (std::regex_search(line, m, cleared))
            s.tClear = std::stod(m[1]);
        s.watched = s.read && line.find("; not watched in time: ") == std::string::npos;
        s.mayRepeat = line.find("; may count twice: ") != std::string::npos;
        shots.push_back(s);
    }
    return shots;
}

// The program's clock by which the simulator's shots made their decisions, from its last line;
// `*decided` stays as it was when the run gave no answer.
void DecidedBy(const std::string& out, DWORD* decided)
{
    static const std::regex by(R"(gunsim: shots done; decisions made by tick (\d+))");
    std::smatch m;
    if (std::regex_search(out, m, by))
        *decided = (DWORD)std::stoul(m[1]);
}

// The simulator at every target of layout l (the room showing its statistics): every
// shot it watched names its target; one it could not watch in time is fired again with the
// next round, at most MAX_ATTEMPTS rounds. Then the counts: each target one hit more, and
// each shot fired again either a miss or (the program read the late answer all the same) a
// hit of its own target; a shot whose first answer the simulator could not take back within
// the hold-off may have added one more hit of its target. `hits` and `misses` then hold what
// the window shows. `*decided` is the program's clock by which the earlier rounds' decisions
// were made (0: none): each round's first trigger waits for their hold-off, which would drop
// it, and then it holds this round's.
void SimulatorRounds(Program& p, const Layout& l, const char* what, std::vector<long>* hits, long* misses,
                     DWORD* decided)
{
    const long n = l.n;
    std::vector<long> pending, late((size_t)n, 0), repeats((size_t)n, 0);
    for (long i = 0; i < n; ++i)
        pending.push_back(i);
    long lastFired = -1;
    double worst = 0, worstClear = 0;
    for (int round = 1; !pending.empty(); ++round) {
        ASSERT_LE(round, (int)MAX_ATTEMPTS) << what << ": shots still not watched in time";
        std::string args = "--start 100 --interval 300";
        if (*decided)
            args += " --after " + std::to_string((unsigned long)*decided);
        for (long i : pending) {
            POINT c = l.Center(i);
            args += " " + std::to_string(c.x) + "," + std::to_string(c.y);
        }
        std::string out;
        ASSERT_EQ(0, qtest::RunSimulator(p, args, &out)) << out;
        std::vector<SimShot> shots = ParseSimulator(out);
        ASSERT_EQ(pending.size(), shots.size()) << out;
        DecidedBy(out, decided);
        std::vector<long> again;
        for (size_t k = 0; k < shots.size(); ++k) {
            const long i = pending[k];
            const SimShot& s = shots[k];
            ASSERT_TRUE(s.read) << what << ": the program did not read the trigger at target " << i << "\n" << out;
            lastFired = i;
            // A pattern seen, in time or not, is the one the target showed.
            if (s.first >= 0) {
                EXPECT_EQ(i % 4, s.first) << what << ": first flash of target " << i << " of " << n << "\n" << out;
            }
            if (s.mayRepeat) {
                ++repeats[(size_t)i];
                std::printf("[ repeat   ] %s, target %ld of %ld: %s\n", what, i, n, s.line.c_str());
            }
            if (!s.watched) {
                ++late[(size_t)i];
                again.push_back(i);
                std::printf("[ re-fire  ] %s, target %ld of %ld: %s; fired again\n", what, i, n, s.line.c_str());
                continue;
            }
            bool second = n > 4 && (i % 4) + 4 < n;
            EXPECT_EQ(second, s.second >= 0) << what << ": second flash for target " << i << " of " << n << "\n" << out;
            EXPECT_GT(s.tClear, 0.0) << what << ": the patterns go once the target is decided\n" << out;
            // Times from the program's read of the trigger, where its flash window opens. They are
            // reported, not asserted.
            worst = std::max(worst, (second ? s.tSecond : s.tFirst) - s.tRead);
            worstClear = std::max(worstClear, s.tClear - s.tRead);
        }
        pending = again;
    }
    std::printf("[ timing   ] %s: deciding pattern reported at most %.1f ms after the program read the trigger, "
                "patterns gone at most %.1f ms after it\n",
                what, worst, worstClear);
    ExpectRoomShown(p, l, {lastFired}, what);

    // The counts: read from the window once they add up (or the patience has run out).
    long lates = 0, repeated = 0, lo = *misses, hi = *misses;
    for (long i = 0; i < n; ++i) {
        lates += late[(size_t)i];
        repeated += repeats[(size_t)i];
        lo = std::min(lo, (*hits)[(size_t)i] + 1);
        hi = std::max(hi, (*hits)[(size_t)i] + 1 + late[(size_t)i] + repeats[(size_t)i]);
    }
    hi = std::max(hi, *misses + lates);
    const StatsReader reader(n, lo, hi);
    // Target i shows x more hits than one: some of its late shots' hits, and up to
    // repeats[i] counted twice; the late shots that hit nothing are the new misses.
    auto addsUp = [&](const Stats& st) {
        const long m = st.misses - *misses;
        if (st.misses < 0 || m < 0 || m > lates)
            return false;
        long least = 0, most = 0;   // of the late shots' hits
        for (long i = 0; i < n; ++i) {
            const long x = st.hits[(size_t)i] - ((*hits)[(size_t)i] + 1);
            if (st.hits[(size_t)i] < 0 || x < 0 || x > late[(size_t)i] + repeats[(size_t)i])
                return false;
            least += std::max(0L, x - repeats[(size_t)i]);
            most += std::min(late[(size_t)i], x);
        }
        return least <= lates - m && lates - m <= most;
    };
    Frame f = p.Shown([&](const Frame& f) { return addsUp(reader.Read(f)); });
    const Stats st = reader.Read(f);
    std::string counts = "Misses:" + std::to_string(st.misses);
    for (long i = 0; i < n; ++i)
        counts += " " + std::to_string(i) + "-" + std::to_string(st.hits[(size_t)i]) + " (was " +
                  std::to_string((*hits)[(size_t)i]) + ", " + std::to_string(late[(size_t)i]) + " late, " +
                  std::to_string(repeats[(size_t)i]) + " twice)";
    // The next layout's counts start from these: a count that does not add up ends the test.
    ASSERT_TRUE(addsUp(st)) << what << ": every target one hit more, each shot fired again a miss or a hit of its "
                            << "target, and each hit that may count twice one more at most; the window shows "
                            << counts << ", misses were " << *misses;
    if (lates || repeated)
        std::printf("[ counts   ] %s: %ld shots fired again, %ld hits that may count twice; the window shows %s\n",
                    what, lates, repeated, counts.c_str());
    for (long i = 0; i < n; ++i)
        (*hits)[(size_t)i] = st.hits[(size_t)i];
    *misses = st.misses;
}

TEST_F(Quibrel, SimulatorAimedAtEachTargetOfEveryLayoutNamesIt)
{
    ASSERT_TRUE(m_cProgram.Start());
    Layout l;
    m_cProgram.Key("F5");
    m_cProgram.Key("F1 minus minus minus");
    l.n = 1;
    std::vector<long> hits(12, 0);
    long misses = 0;
    DWORD decided = 0;
    for (long n = 1; n <= 12; ++n) {
        if (n > 1) {
            m_cProgram.Key("plus");
            l.n = n;
        }
        const std::string what = std::to_string(n) + " targets";
        SimulatorRounds(m_cProgram, l, what.c_str(), &hits, &misses, &decided);
        if (HasFatalFailure())
            return;
    }
    // Flash mode: the stripes stand inside a black frame; the gun still names every target.
    m_cProgram.Key("F4");
    SimulatorRounds(m_cProgram, l, "flash mode", &hits, &misses, &decided);
}

} // namespace

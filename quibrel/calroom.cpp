// The calibration room: layout, keys, pictures, hit and miss counts and their texts.
#include "calroom.h"

#include <cstdio>
#include <memory>

#include "cxfont.h"
#include "cxpal.h"
#include "zylkeys.h"

namespace {

// Runs the calibration screen: the shape pictures are loaded once as templates, and the targets on
// show are copies of one of them, deleted and laid out anew at a key press. Start loads the
// pictures, then builds the targets and last the texts, because the number of texts follows the
// number of targets listed. Shots arrive through OnHit and OnMiss, which update the counters and
// refresh the texts. A hit counter belongs to a position in m_cRoomTargets, not to a sprite, so it
// outlives a rebuild.
const char BACK_IMAGE[] = "$GAMEPATH\\images\\back.pcx";
const char SHAPE_IMAGE[] = "$GAMEPATH\\images\\spr%d.pcx";

const char NO_SHAPE[] = "Could not create pBS.";
const char NO_TARGET[] = "Could not duplicate pBS.";

enum : long {
    KEY_PLUS = '+',
    KEY_MINUS = '-',
    MISSES_X = 0,
    HEADING_X = 75,
    HEADING_WIDTH = 75,
    COUNTS_X = 150,
    COUNT_WIDTH = 35,
    TEXT_ACTIVE = 0,
    TEXT_INACTIVE = 1,
};

// The transparent colour of a sprite's image: its pixel (0, 0); -1 without an image.
long CornerColor(CxSprite* sprite)
{
    CxDrawSurface* image = sprite->GetImage();
    if (!image || image->GetWidth() < 1 || image->GetHeight() < 1)
        return -1;
    return image->GetPixel(0, 0);
}

} // namespace

long g_bFrameInfo = 0;

CalRoom::CalRoom()
    : m_nMisses(0), m_nShape(START_SHAPE), m_nNumTargets(START_TARGETS), m_nSpacingX(0), m_nSpacingY(0),
      m_bHideStats(1)
{
    for (long& h : m_anHits)
        h = 0;
}

CalRoom::~CalRoom()
{
    DeleteTargets();
    while (!m_cShapes.IsEmpty())
        delete m_cShapes.RemoveHead();
    while (!m_cStatTexts.IsEmpty())
        delete m_cStatTexts.RemoveHead();
}

ERROR_CODE CalRoom::Start()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    Activity::Start();
    // Set after Activity::Start so that the room's own shot count is the one that stands.
    m_nShots = m_nMaxShots = ROOM_SHOTS;
    m_nShape = START_SHAPE;
    m_nNumTargets = START_TARGETS;
    m_nSpacingX = m_nSpacingY = 0;
    m_nMisses = 0;
    for (long& h : m_anHits)
        h = 0;

    char* backPath = CxGame::ExpandPath(BACK_IMAGE);
    CxString back(backPath ? backPath : "");
    // The pointer owns the palette until the application has taken it, so a failed load or a
    // missing application frees it on return.
    std::unique_ptr<CxPalette> palette(ZYL_NEW CxPalette);
    if (!palette) {
        ReportError(ERR_UNKNOWN, "Could not create palette.");
    } else if (palette->Load(back) == ERR_NONE) {
        // (No palette from the picture: the application keeps its own.)
        if (CxDisplayApp* app = App()) {
            app->SetPalette(palette.get());
            // Ownership is given up only when the application really holds this palette; otherwise
            // it is still deleted here.
            if (app->GetPalette() == palette.get())
                palette.release();   // the application's now
        }
    }
    Load(back, 1);

    for (long i = 1; i <= NUM_SHAPES; ++i)
        LoadShape(i);

    BuildTargets();
    UpdateStats();
    return GetErrorCode();
}

void CalRoom::LoadShape(long number)
{
    CodeSprite* shape = ZYL_NEW CodeSprite;
    if (!shape) {
        ReportError(ERR_UNKNOWN, "%s", NO_SHAPE);
        return;
    }
    char name[64];
    // File numbers start at 1 but list positions at 0: with all four shapes listed, spr4.pcx is at
    // index 3, which is START_SHAPE and what key '4' selects.
    std::snprintf(name, sizeof(name), SHAPE_IMAGE, (int)number);
    char* path = CxGame::ExpandPath(name);
    shape->SetParent(this);
    shape->SetPriority(0);
    shape->CxSprite::Load(CxString(path ? path : ""), 1);
    // A shape whose picture did not load stays without an image (and without a key).
    shape->SetTransparentColor(CornerColor(shape));
    if (!m_cShapes.AddToTail(shape))
        Discard(shape, NO_SHAPE);
}

// The object must be in no list when it comes here, since it is deleted at the end. Hiding comes
// before detaching, while the object still belongs to the scene.
void CalRoom::Discard(CxDisplayObject* object, const char* failure)
{
    ReportError(ERR_UNKNOWN, "%s", failure);
    object->Hide();   // its area is redrawn without it
    object->Detach();
    delete object;
}

BOOL CalRoom::ListTarget(CodeSprite* target)
{
    if (m_cRoomTargets.AddToTail(target)) {
        if (AddTarget(target))
            return TRUE;
        // The target just added is the tail. It has to leave this list before Discard deletes it,
        // or the list would keep a dangling pointer.
        m_cRoomTargets.RemoveTail();
    }
    Discard(target, NO_TARGET);
    return FALSE;
}

ERROR_CODE CalRoom::Stop()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // Start appends to m_cShapes, so the list is emptied here to let a later Start count its
    // shapes from index 0 again. The destructor then finds empty lists and deletes nothing twice.
    while (!m_cShapes.IsEmpty())
        delete m_cShapes.RemoveHead();
    DeleteTargets();
    while (!m_cStatTexts.IsEmpty())
        delete m_cStatTexts.RemoveHead();
    return Activity::Stop();
}

void CalRoom::DeleteTargets()
{
    while (!m_cRoomTargets.IsEmpty()) {
        CodeSprite* t = m_cRoomTargets.RemoveHead();
        // The activity keeps its own list of the same pointers without owning them, so the target
        // is taken out there before it is deleted.
        RemoveTarget(t);
        delete t;
    }
}

void CalRoom::BuildTargets()
{
    ZYL_VALIDATE_VOID();
    DeleteTargets();
    const long perRow = m_nNumTargets > 9 ? 4 : (m_nNumTargets > 4 ? 3 : 2);
    // Without a template the targets are still made, but with no image and a step of the gap
    // alone.
    CodeSprite* shape = m_nShape >= 0 && m_nShape < m_cShapes.GetCount() ? m_cShapes.GetData(m_nShape) : nullptr;
    const long shapeW = shape ? shape->GetWidth() : 0;
    const long shapeH = shape ? shape->GetHeight() : 0;
    long x = m_nSpacingX, y = m_nSpacingY;
    for (long i = 0; i < m_nNumTargets; ++i) {
        CodeSprite* t = ZYL_NEW CodeSprite;
        if (!t) {
            ReportError(ERR_UNKNOWN, "%s", NO_TARGET);
            continue;
        }
        // Only the position is clamped, not the gap. With a gap of -15 and a shape 130 wide, a row
        // starts at 0 instead of -15, and its next targets stand at 115 and 230, overlapping by
        // 15.
        if (x < 0)
            x = 0;
        if (y < 0)
            y = 0;
        if (shape)
            t->CopyFrom(shape);
        t->SetParent(this);
        t->SetPos(x, y, ZYL_ANCHOR_TOPLEFT);
        t->SetTransparentColor(CornerColor(t));
        t->Show();
        if (!ListTarget(t))
            continue;   // as if it could not be made: the layout goes on from here
        // The step follows the target just placed. With three per row, i = 2 gives 3 % 3 == 0, so
        // target 3 opens the next row.
        if (i == 0 || (i + 1) % perRow != 0) {
            x += m_nSpacingX + shapeW;
        } else {
            x = m_nSpacingX;
            y += m_nSpacingY + shapeH;
        }
    }
}

void CalRoom::OnKeyDown(long key, long repeat)
{
    ZYL_VALIDATE_VOID();
    switch (key) {
    case KEY_PLUS:
        if (m_nNumTargets != MAX_TARGETS)
            ++m_nNumTargets;
        break;
    case KEY_MINUS:
        if (m_nNumTargets != 1)
            --m_nNumTargets;
        break;
    case '1':
    case '2':
    case '3':
    case '4':
        m_nShape = key - '1';
        break;
    case ZYL_KEY_F1:
        m_nShape = START_SHAPE;
        m_nNumTargets = RESET_TARGETS;
        m_nSpacingX = m_nSpacingY = 0;
        break;
    case ZYL_KEY_F5:
        m_bHideStats = m_bHideStats ? 0 : 1;
        break;
    case ZYL_KEY_F9:
        g_bFrameInfo = g_bFrameInfo ? 0 : 1;
        break;
    case ZYL_KEY_LEFT:
        m_nSpacingX -= SPACING_STEP;
        break;
    case ZYL_KEY_RIGHT:
        m_nSpacingX += SPACING_STEP;
        break;
    case ZYL_KEY_UP:
        m_nSpacingY += SPACING_STEP;
        break;
    case ZYL_KEY_DOWN:
        m_nSpacingY -= SPACING_STEP;
        break;
    default:
        Activity::OnKeyDown(key, repeat);
        break;
    }
    // Runs for keys passed on to Activity too. The new sprites are fresh copies of the template,
    // so hit colours disappear while the counters stay.
    BuildTargets();
    UpdateStats();
}

void CalRoom::OnHit(CodeSprite* target)
{
    ZYL_VALIDATE_VOID();
    // The list position selects the counter. A target that is null, not listed or hidden changes
    // no counter, but the texts are still refreshed.
    long i = target ? m_cRoomTargets.FindIndex(target) : -1;
    if (i >= 0 && i < MAX_TARGETS && target->IsVisible()) {
        BLIT_PARAMS silhouette = {};
        silhouette.nMode = BLIT_SILHOUETTE;
        silhouette.nColor = HIT_COLOR;
        // The colour lasts until a code pattern replaces the blit mode, after which ClearCode
        // restores the plain image, or until the targets are rebuilt.
        target->SetBlitParams(&silhouette);
        target->Show();
        ++m_anHits[i];
    }
    UpdateStats();
}

void CalRoom::OnMiss()
{
    ZYL_VALIDATE_VOID();
    ++m_nMisses;
    UpdateStats();
}

void CalRoom::UpdateStats()
{
    ZYL_VALIDATE_VOID();
    auto makeText = [this](long x, long width, const char* failure) -> CxText* {
        CxText* text = ZYL_NEW CxText;
        if (!text) {
            ReportError(ERR_UNKNOWN, "%s", failure);
            return nullptr;
        }
        text->Create(x, STATS_Y, width, STATS_HEIGHT, this, TEXT_ACTIVE);
        text->SetPriority(0);
        text->SetFont(CxFont::GetDefaultFontId());
        if (!m_cStatTexts.AddToTail(text)) {
            Discard(text, failure);
            return nullptr;
        }
        return text;
    };
    // A text that cannot be made ends the update: the list then has no text at that place.
    if (m_cStatTexts.IsEmpty()) {
        if (!makeText(MISSES_X, HEADING_WIDTH, "Could not create pText for misses text."))
            return;
        if (!makeText(HEADING_X, HEADING_WIDTH, "Could not create pText for hits on text."))
            return;
    }
    if (m_cStatTexts.GetCount() < 2)
        return;
    // Two headings plus one text per target. Texts are added but never removed here: going from 9
    // targets to 4 leaves 11 texts with 6 wanted, and positions 6 to 10 are hidden below.
    const long wanted = m_cRoomTargets.GetCount() + 2;
    while (m_cStatTexts.GetCount() < wanted) {
        long k = m_cStatTexts.GetCount();
        // A text's place in the list fixes its column: k = 2 stands at x = 150, k = 3 at 185, and
        // k = 13, the twelfth target, at 535.
        if (!makeText(COUNTS_X + COUNT_WIDTH * (k - 2), COUNT_WIDTH, "Could not create pText for hits text."))
            return;
    }
    long k = 0;
    char line[64];
    for (CxListNode<CxText*>* n = m_cStatTexts.GetHead(); n; n = n->GetNext(), ++k) {
        CxText* text = n->GetData();
        if (!text)
            continue;
        BOOL show = !m_bHideStats;
        if (k == 0) {
            std::snprintf(line, sizeof(line), "Misses:%d", (int)m_nMisses);
            text->SetText(CxString(line));
        } else if (k == 1) {
            text->SetText(CxString("Hits on:"));
        } else if (k < wanted) {
            text->SetID(TEXT_ACTIVE);
            std::snprintf(line, sizeof(line), "%d-%d", (int)(k - 2), (int)m_anHits[k - 2]);
            text->SetText(CxString(line));
        } else {
            text->SetID(TEXT_INACTIVE);
            show = FALSE;
        }
        if (show)
            text->ShowWindow();
        else
            text->HideWindow();
    }
}

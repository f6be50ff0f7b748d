// CalRoom: the calibration room, the program's only activity.
//
// One to twelve targets of one of four shapes stand in rows over a background picture:
// two per row up to four targets, three up to nine, four up to twelve, with a gap (and
// margin) that the arrow keys change and that may be negative. The room counts the hits of
// each target and the misses, and shows them along the bottom of the screen (F5).
// Keys: + and - the number, 1 to 4 the shape, F1 the reset layout (shape 4, four targets,
// no gaps; counters kept), F5 the statistics, F9 the frame information, the arrows the
// gaps; the others go to the shooting activity. Every key rebuilds the targets.
// Pictures: "$GAMEPATH\images\back.pcx" (background and palette) and
// "$GAMEPATH\images\spr1.pcx" to "spr4.pcx" (the shapes; pixel (0, 0) is transparent).
#ifndef CALROOM_H
#define CALROOM_H

#include "activity.h"
#include "cxtext.h"

// Frame information on: the application redraws the whole screen every frame and shows the
// frame rate. F9 in the room toggles it.
extern long g_bFrameInfo;

class CalRoom : public Activity {
public:
    enum : long {
        NUM_SHAPES = 4,
        START_SHAPE = 3,
        START_TARGETS = 9,
        RESET_TARGETS = 4,
        ROOM_SHOTS = 1000000,
        SPACING_STEP = 15,
        STATS_Y = 449,
        STATS_HEIGHT = 50,
        HIT_COLOR = 249,
    };

    CalRoom();
    ~CalRoom() override;

    void OnKeyDown(long key, long repeat) override;
    ERROR_CODE Start() override;
    ERROR_CODE Stop() override;
    void OnHit(CodeSprite* target) override;
    void OnMiss() override;

    // Lays out m_nNumTargets copies of the current shape, deleting the old ones.
    void BuildTargets();
    // Refreshes (creating as needed) the statistics texts.
    void UpdateStats();

    // --- state, for the program and its tests ---
    long GetMisses() const { return m_nMisses; }
    long GetHits(long i) const { return i >= 0 && i < MAX_TARGETS ? m_anHits[i] : 0; }
    long GetShape() const { return m_nShape; }
    long GetNumLaidOut() const { return m_cRoomTargets.GetCount(); }
    long GetNumShapes() const { return m_cShapes.GetCount(); }
    long GetSpacingX() const { return m_nSpacingX; }
    long GetSpacingY() const { return m_nSpacingY; }
    BOOL AreStatsHidden() const { return m_bHideStats ? TRUE : FALSE; }
    CxLinkedList<CxText*>& GetStatTexts() { return m_cStatTexts; }

protected:
    // Loads one shape template (image number 1 to 4).
    void LoadShape(long number);
    void DeleteTargets();
    // Lists a new target in the room's list and the activity's; when either cannot take
    // it, it is discarded (FALSE): what the room shows is always what it lists.
    BOOL ListTarget(CodeSprite* target);
    // An object the room made but could not list: the failure is reported, the object
    // leaves the scene and is deleted.
    void Discard(CxDisplayObject* object, const char* failure);

    CxLinkedList<CodeSprite*> m_cRoomTargets;
    CxLinkedList<CodeSprite*> m_cShapes;
    CxLinkedList<CxText*> m_cStatTexts;
    long m_anHits[MAX_TARGETS];
    long m_nMisses;
    long m_nShape;
    long m_nNumTargets;
    long m_nSpacingX;
    long m_nSpacingY;
    unsigned long m_bHideStats;
};

#endif

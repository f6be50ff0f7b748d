// QuibrelApp: the light-gun target test program.
//
// A game application with one activity, the calibration room. At start-up it looks for
// the light-gun interface on the ports 0x200 to 0x20F (the first whose upper nibble reads
// 13 or 14; else the last port tried, 0x20F); every frame it polls the gun for the current
// activity unless that is busy. With frame information on (F9) every frame redraws the
// whole screen and a text in the top-right corner shows the frames counted in the last
// second or so.
#ifndef QUIBREL_H
#define QUIBREL_H

#include "cxgame.h"
#include "cxtext.h"

// The frame-rate text, owned by the application; null when it could not be made.
extern CxText* g_pFpsText;

class QuibrelApp : public CxGame {
public:
    explicit QuibrelApp(const CxAppDescription& description);
    ~QuibrelApp() override;

    ERROR_CODE Initialize() override;
    ERROR_CODE ShutDown() override;
    void Update(unsigned long arg) override;
    // Activity 0 is the calibration room; there is no other.
    ActivityBase* CreateActivity(long id) override;

    // Looks for the gun interface and sets g_nGunPort.
    static void ProbeGunPort();

    // The program's description: title (the players' key help), INI file, 640 x 480 x 8.
    static const CxAppDescription s_cDescription;
};

#endif

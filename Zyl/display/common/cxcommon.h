// Common-look widgets: ready-made appearances for the widget classes, drawn at run time
// into 8-bit surfaces in palette indexes of the screen palette.
//
//   bevels        a face with a two-pixel frame: raised (dialogs, menus, buttons up),
//                 sunken (buttons down) and field (edit text, text list boxes)
//   push buttons  five state images with the label centred in the built-in font
//   radio, check  the built-in 12 x 12 latching and toggle images, five frames each
//   scroll bars   arrow buttons, a square thumb and a one-pixel chequered track
//
// Images are made when a control is created and again whenever its label or size changes;
// they belong to the sprites that show them. A surface that cannot be allocated leaves the
// control without that image and reports nothing of its own.
#ifndef CXCOMMON_H
#define CXCOMMON_H

#include "cxbutton.h"
#include "cxdialog.h"
#include "cxedit.h"
#include "cxlisbox.h"
#include "cxmenu.h"
#include "cxscroll.h"
#include "cxtext.h"

class CxDrawSurface;
class CxFont;

// Palette indexes of the common look.
enum : long {
    ZYL_COLOR_BLACK = 0,
    ZYL_COLOR_SELECTION = 4,
    ZYL_COLOR_FACE = 7,
    ZYL_COLOR_TEXT = 11,
    ZYL_COLOR_SHADE = 248,
    ZYL_COLOR_HIGHLIGHT = 252,
    ZYL_COLOR_WHITE = 255,
};

enum : long {
    ZYL_COMMON_BUTTON_WIDTH = 75,
    ZYL_COMMON_BUTTON_HEIGHT = 25,
    ZYL_COMMON_MARK_SIZE = 12,                 // one frame of the radio and check images
    ZYL_COMMON_TEXT_HEIGHT = 12,
    ZYL_COMMON_LABEL_KEY = 10,                 // key colour of the labels drawn into buttons
    ZYL_COMMON_LABEL_FORMAT = 0x24,            // centred both ways
    ZYL_COMMON_TOGGLE_LABEL_FORMAT = 0x89,     // the toggle label: word wrap and the low flags
    ZYL_COMMON_ARROW_UP = 30,                  // arrow glyphs of the built-in font
    ZYL_COMMON_ARROW_DOWN = 31,
    ZYL_COMMON_ARROW_LEFT = 17,
    ZYL_COMMON_ARROW_RIGHT = 16,
};

// Fills rect with face, then the outer edges in the rectangle's own corners (top and left
// light, right and bottom dark), then the inner edges one pixel in, in that order (a later
// edge overwrites the shared corner). A null surface draws nothing.
void ZylDrawBevel(CxDrawSurface* surface, const CxRect& rect, long face, long outerLight, long outerDark,
                  long innerLight, long innerDark);
// Face 7; outer 7 / 0; inner 255 / 248.
void ZylDrawRaisedBevel(CxDrawSurface* surface, const CxRect& rect);
// Face 7; outer 248 / 255; inner 0 / 7.
void ZylDrawSunkenBevel(CxDrawSurface* surface, const CxRect& rect);
// Face 255; outer 248 / 255; inner 0 / 7: the white field of edit text and list boxes.
void ZylDrawFieldBevel(CxDrawSurface* surface, const CxRect& rect);
// The built-in font (id 0 unless the font manager was started again).
CxFont* ZylGetDefaultFont();
// A new 8-bit strip (owned by the caller; null when it cannot be allocated) of five frames
// of the rectangle's size side by side, one per button state, each a bevel with the label.
CxDrawSurface* ZylMakeButtonImage(const CxRect& rect, const CxString& label);
// The built-in 60 x 12 strips of the latching (radio) and toggle (check box) buttons:
// 720 palette indexes, row by row, each row holding the five frames' rows side by side.
const BYTE* ZylGetRadioImage();
const BYTE* ZylGetCheckImage();
// A new 8-bit surface of the given size painted with one bevel look (null when it cannot be
// allocated).
CxDrawSurface* ZylMakeRaisedSurface(long width, long height);
CxDrawSurface* ZylMakeFieldSurface(long width, long height);

class CxCommonButton : public CxButton {
public:
    // 75 by 25, no label.
    CxCommonButton();
    ~CxCommonButton() override;
    ERROR_CODE Create(const CxRect& rect, CxDisplayObject* parent, long id) override;
    // The window, then the state images.
    ERROR_CODE Create(long x, long y, long cx, long cy, CxDisplayObject* parent, long id) override;
    // Stores the label, renders the images and shows the button.
    virtual void SetLabel(const CxString& label);
    virtual const CxString& GetLabel() const;
    // The five state images of the button's size with the label; the sprite takes them.
    virtual ERROR_CODE RenderImages();

protected:
    CxString m_cLabel;
};

class CxCommonHotButton : public CxHotButton {
public:
    CxCommonHotButton();
    ~CxCommonHotButton() override;
    ERROR_CODE Create(const CxRect& rect, CxDisplayObject* parent, long id) override;
    // The window, then the built-in radio strip.
    ERROR_CODE Create(long x, long y, long cx, long cy, CxDisplayObject* parent, long id) override;
};

class CxCommonToggleButton : public CxToggleButton {
public:
    // The label text object is constructed empty.
    CxCommonToggleButton();
    ~CxCommonToggleButton() override;
    ERROR_CODE Create(const CxRect& rect, CxDisplayObject* parent, long id) override;
    // The window, then the built-in check-box strip.
    ERROR_CODE Create(long x, long y, long cx, long cy, CxDisplayObject* parent, long id) override;
    // An empty label hides the label text; any other is shown right of the box, at x 12 of
    // the button, as wide and as high as the button. The button is then shown again.
    virtual void SetLabel(const CxString& label);
    virtual CxString& GetLabelText();

    CxText& GetLabelObject() { return m_cLabelText; }

protected:
    CxText m_cLabelText;
};

class CxCommonEditText : public CxEditText {
public:
    // The built-in font.
    CxCommonEditText();
    ~CxCommonEditText() override;
    ERROR_CODE Create(const CxRect& rect, CxDisplayObject* parent, long id) override;
    ERROR_CODE Create(long x, long y, long cx, long cy, CxDisplayObject* parent, long id) override;
    // The shown part as the field draws it, over a white field bevel of the field's size
    // (made again when the size changed), at 4 pixels from the left; then the caret.
    ERROR_CODE Draw(CxDrawSurface* dest, const CxRect* clip) override;
};

class CxCommonVerticalScrollBar : public CxVerticalScrollBar {
public:
    CxCommonVerticalScrollBar();
    ~CxCommonVerticalScrollBar() override;
    ERROR_CODE Create(const CxRect& rect, CxDisplayObject* parent, long id) override;
    // The window, then square arrow buttons and thumb of the bar's width and the track.
    ERROR_CODE Create(long x, long y, long cx, long cy, CxDisplayObject* parent, long id) override;
};

// The horizontal counterpart: square parts of the bar's height, left and right arrows.
class CxCommonScrollBar : public CxScrollBar {
public:
    CxCommonScrollBar();
    ~CxCommonScrollBar() override;
    ERROR_CODE Create(const CxRect& rect, CxDisplayObject* parent, long id) override;
    ERROR_CODE Create(long x, long y, long cx, long cy, CxDisplayObject* parent, long id) override;
};

class CxCommonTextListBox : public CxTextListBox {
public:
    // Item text 0, selected text 255 on 4.
    CxCommonTextListBox();
    ~CxCommonTextListBox() override;
    ERROR_CODE Create(const CxRect& rect, CxDisplayObject* parent, long id) override;
    // The window, then a white field of its size as its image.
    ERROR_CODE Create(long x, long y, long cx, long cy, CxDisplayObject* parent, long id) override;
};

class CxCommonMenu : public CxMenu {
public:
    // Item text 0, selected text 255 on 4, disabled text 248 with shadow 255.
    CxCommonMenu();
    ~CxCommonMenu() override;
    ERROR_CODE Create(const CxRect& rect, CxDisplayObject* parent, long id) override;
    // The window, then a raised bevel of its size as its image.
    ERROR_CODE Create(long x, long y, long cx, long cy, CxDisplayObject* parent, long id) override;
    // A raised bevel of the new size replaces the image.
    void OnSize(const CxSize* newSize) override;
};

class CxCommonDialog : public CxDialog {
public:
    CxCommonDialog();
    ~CxCommonDialog() override;
    ERROR_CODE Create(const CxRect& rect, CxDisplayObject* parent, long id) override;
    // The window, then an 8-bit surface of its size painted with the raised bevel.
    ERROR_CODE Create(long x, long y, long cx, long cy, CxDisplayObject* parent, long id) override;
};

#endif

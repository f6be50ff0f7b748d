// CxFontDialog: the library's modal font chooser in the common look.
//
// The user picks one of the installed Windows faces from a list (each face once, in the
// order GDI enumerates them) and a size from 6 to 30 with two step buttons, sees a sample
// line rendered in that face and size as a library bitmap font, and can export the rendered
// font strip to an image file (a name asked for with the file dialog, the type taken from
// its extension). ZylFontDialog runs it and hands back the face name and the size.
//
// Layout (dialog coordinates, a 400 by 300 dialog):
//   face field      (10, 37) - (304, 54)     select button at (310, 33), cancel at (310, 70)
//   face list       (10, 60) - (304, 219)    with its scroll bar (288, 62) - (302, 218)
//   sample          (10, 220) - (304, 295)   export button at (310, 170)
//   size field      (310, 245) - (340, 265)  step buttons at (345, 235) and (345, 260)
//
// The size only changes through the step buttons: a step takes the number typed into the
// size field (its leading digits, 0 when none), brings it into 6 to 30, then steps it by one
// where the range allows; the field always shows the size that results. The face name
// changes through the list, Enter and the select button; Cancel, Escape and Alt+F4 end the
// dialog with the face name last taken.
//
// The sample font is made from the face with ZylCreateFontBitmap and CxFont::CreateFont and
// lives until the next face or size change or the dialog's destruction. A face that cannot
// be rendered shows the sample in the built-in font.
#ifndef CXFONTDLG_H
#define CXFONTDLG_H

#include "cxcommon.h"

class CxBitmap;

enum : long {
    ZYL_FONTDLG_MIN_SIZE = 6,
    ZYL_FONTDLG_MAX_SIZE = 30,
    ZYL_FONTDLG_DEFAULT_SIZE = 16,
    ZYL_FONTDLG_WIDTH = 400,
    ZYL_FONTDLG_HEIGHT = 300,
};

class CxFontDialog : public CxCommonDialog {
public:
    // Makes and shows every control as a child of the dialog and fills the face list from
    // the screen's faces.
    CxFontDialog();
    // Deletes the sample font when there is one.
    ~CxFontDialog() override;

    void OnKeyDown(long key, long repeat) override;
    // The arrow cursor, then the base handler.
    void OnMouseMove(unsigned long keys, const CxPoint& point) override;
    void OnNotify(long type, CxDisplayObject* sender, long code, long param) override;
    // The face field takes the focus.
    void OnSetFocus() override;

    virtual void GetFaceName(CxString& out);
    virtual long GetSize();

    // Renders the face at the current size and saves the strip under name (type from the
    // extension); nothing is written without a face name or when no strip can be rendered
    // (ERR_UNKNOWN). Otherwise the save's result.
    ERROR_CODE ExportStrip(const CxString& name);

    // The controls, for the owner's layout and for tests.
    CxCommonButton& GetSelectButton() { return m_cSelect; }
    CxCommonButton& GetCancelButton() { return m_cCancel; }
    CxCommonButton& GetExportButton() { return m_cExport; }
    CxCommonEditText& GetFaceField() { return m_cFaceField; }
    CxText& GetSample() { return m_cSample; }
    CxCommonTextListBox& GetFaceList() { return m_cFaceList; }
    CxCommonVerticalScrollBar& GetScrollBar() { return m_cScrollBar; }
    CxCommonEditText& GetSizeField() { return m_cSizeField; }
    CxCommonButton& GetSizeUpButton() { return m_cSizeUp; }
    CxCommonButton& GetSizeDownButton() { return m_cSizeDown; }
    // The id of the sample's own font, -1 while the sample shows the built-in font.
    long GetSampleFontId() const { return m_nSampleFontId; }

protected:
    // A new font strip of the face at the size (owned by the caller), or null.
    virtual CxBitmap* RenderStrip(const CxString& face, long size);

    // Renders the sample font anew from the face name and size and shows it.
    void MakeSample();
    // The sample goes back to the built-in font and its own font is deleted.
    void DropSampleFont();
    // The sample in the current sample font (or the built-in one) at the size's line height.
    void ShowSample();
    // Takes the size field's number into 6 to 30, steps it by delta where that stays in the
    // range, and shows the result.
    void StepSize(long delta);
    // Keeps the scroll bar on the list's top row after the list moved by itself.
    void SyncScrollBar();
    // Asks for a name with the file dialog in save mode, from the root of the current
    // drive, and exports there; nothing without a face name or when the user cancels.
    void Export();

    CxCommonButton m_cSelect;
    CxCommonButton m_cCancel;
    CxCommonButton m_cExport;
    CxCommonEditText m_cFaceField;
    CxText m_cSample;
    CxCommonTextListBox m_cFaceList;
    CxCommonVerticalScrollBar m_cScrollBar;
    CxCommonEditText m_cSizeField;
    CxCommonButton m_cSizeUp;
    CxCommonButton m_cSizeDown;
    CxString m_cFaceName;
    long m_nSize;
    long m_nSampleFontId;   // -1: none

private:
    CxFontDialog(const CxFontDialog&) = delete;
    CxFontDialog& operator=(const CxFontDialog&) = delete;
};

// Runs a font dialog modally, centred on the screen; the face name (empty when none was
// taken) and the size come back through the arguments. Returns the dialog's error code;
// ERR_UNKNOWN, with no face and the size 16, when there is no scene, screen or application
// to show it on.
ERROR_CODE ZylFontDialog(CxString& faceName, long* size);

// The face enumeration callback: adds the face to the text list box given as param unless it
// is listed already; goes on with the enumeration.
int CALLBACK ZylEnumFontProc(const LOGFONTA* logFont, const TEXTMETRICA* metrics, DWORD fontType, LPARAM param);

#endif

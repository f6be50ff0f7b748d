// CxGroup: a window whose latching-button children act as a radio group: pressing one of
// them releases the others. Toggle and push buttons in the group are left alone.
#ifndef CXGROUP_H
#define CXGROUP_H

#include "cxwindow.h"

class CxButton;

class CxGroup : public CxWindow {
public:
    CxGroup();
    ~CxGroup() override;

    // A latching child's press (type 0, code 1) releases every other latching child, in
    // child order; every notification then goes on to the group's parent.
    void OnNotify(long type, CxDisplayObject* sender, long code, long param) override;
    // Each latching child that is disabled (enabled) gets Enable (Disable), then the group.
    void Enable() override;
    void Disable() override;

    // A child that is a latching button (its type holds every bit of 0x8B), else null.
    static CxButton* AsLatchingButton(CxDisplayObject* child);

protected:
    // Calls act on every latching child but skip, in child order. Each call may reach the
    // group's parent, which may delete the group or any child: returns FALSE when the group
    // itself is gone (nothing more of it may be touched).
    BOOL ForEachLatching(CxDisplayObject* skip, void (*act)(CxButton*));
};

#endif

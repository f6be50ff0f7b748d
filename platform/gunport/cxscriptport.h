// The scripted gun-port device, for tests inside one process.
//
// Each port answers from its own script: a queue of steps, each a value given for a
// number of reads, and after the last step its steady value (empty until set). A reader
// function, when set, answers every read instead. Installed with ZylPortSetDevice.
#ifndef CXSCRIPTPORT_H
#define CXSCRIPTPORT_H

#include "zylport.h"

#include <deque>
#include <functional>

class CxScriptedPort : public CxPortDevice {
public:
    CxScriptedPort();

    BYTE Read(unsigned short port) override;

    // The steady answer of a port once its queue is empty.
    void SetValue(unsigned short port, BYTE value);
    // Appends a step: `value` for the next `reads` reads of the port (at least one).
    void Queue(unsigned short port, BYTE value, long reads = 1);
    // Every read of every port goes to the function instead (empty function: scripts).
    void SetReader(std::function<BYTE(unsigned short port)> reader);
    // Reads of the port so far, and of all ports.
    long GetReadCount(unsigned short port) const;
    long GetTotalReads() const { return m_lTotalReads; }
    void Reset();

private:
    struct Step {
        BYTE value;
        long reads;
    };
    struct Port {
        BYTE steady = ZYL_PORT_EMPTY;
        long reads = 0;
        std::deque<Step> steps;
    };

    Port m_aPorts[ZYL_GUNPORT_COUNT];
    long m_lTotalReads;
    long m_lOtherReads;
    std::function<BYTE(unsigned short)> m_fnReader;
};

#endif

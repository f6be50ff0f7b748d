// The scripted port device: per-port queues of answers, for tests inside one process.
#include "cxscriptport.h"

CxScriptedPort::CxScriptedPort() : m_lTotalReads(0), m_lOtherReads(0) {}

BYTE CxScriptedPort::Read(unsigned short port)
{
    // Counted before anything answers, so reads that go to the reader function count too.
    ++m_lTotalReads;
    int s = ZylGunPortSlot(port);
    if (s < 0)
        ++m_lOtherReads;
    else
        ++m_aPorts[s].reads;
    if (m_fnReader)
        return m_fnReader(port);
    if (s < 0)
        return ZYL_PORT_EMPTY;
    Port& p = m_aPorts[s];
    if (p.steps.empty())
        return p.steady;
    // The value is copied out before pop_front destroys the step. With reads at 2, the count goes
    // 2, 1, 0 and the step leaves on its second read.
    Step& step = p.steps.front();
    BYTE v = step.value;
    if (--step.reads <= 0)
        p.steps.pop_front();
    return v;
}

void CxScriptedPort::SetValue(unsigned short port, BYTE value)
{
    int s = ZylGunPortSlot(port);
    if (s >= 0)
        m_aPorts[s].steady = value;
}

void CxScriptedPort::Queue(unsigned short port, BYTE value, long reads)
{
    int s = ZylGunPortSlot(port);
    // A step of 0 reads would still answer once, since Read takes the value before it counts down.
    if (s < 0 || reads < 1)
        return;
    m_aPorts[s].steps.push_back(Step{value, reads});
}

void CxScriptedPort::SetReader(std::function<BYTE(unsigned short port)> reader) { m_fnReader = std::move(reader); }

long CxScriptedPort::GetReadCount(unsigned short port) const
{
    int s = ZylGunPortSlot(port);
    // Ports without a slot share one count.
    return s < 0 ? m_lOtherReads : m_aPorts[s].reads;
}

void CxScriptedPort::Reset()
{
    // A fresh Port also puts the steady value back to ZYL_PORT_EMPTY.
    for (Port& p : m_aPorts)
        p = Port();
    m_lTotalReads = 0;
    m_lOtherReads = 0;
    m_fnReader = nullptr;
}

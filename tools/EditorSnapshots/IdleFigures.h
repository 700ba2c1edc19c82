#pragma once

/** What an instance costs the message thread while nothing happens, beside
    what the framework costs with no instance at all, and how soon the Outputs
    and the status lamp follow a transport start or stop under an Auto Mic
    Channel. Message thread only. */
namespace IdleFigures
{
    /** Called first, before any instance or editor exists: the framework
        alone is measured then, and nothing an earlier editor left running
        (its timers, say) is counted as the idle instances' cost. */
    void print();
}

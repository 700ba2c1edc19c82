#pragma once

#include "MessageLoop.h"

/** What an instance costs the message thread while nothing happens, beside
    what the framework costs with no instance at all, and how soon the Outputs
    and the status lamp follow a transport start or stop under an Auto Mic
    Channel. Message thread only. */
namespace IdleFigures
{
    /** The message thread at rest before any instance exists; the run takes
        it first, since what an instance leaves behind would be measured too. */
    MessageLoop::Load measureFrameworkAlone();

    void print (const MessageLoop::Load& frameworkAlone);
}

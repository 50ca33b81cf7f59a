#pragma once
#include "platform/MacAddress.h"

#include <QString>

// Where the session chain's requests go: the management socket, or a test's recorder.
class RequestSink {
public:
    virtual ~RequestSink() = default;
    // Sends the request text to the device `mac`. The chain does not look at the result: a
    // refused request simply goes unanswered.
    virtual int SendRequest(QString request, const MacAddress* mac) = 0;
    // Forgets the requests of `mac` that still wait for their replies, so that a late reply
    // to one of them answers nothing.
    virtual void ForgetRequests(const MacAddress& mac) = 0;
};

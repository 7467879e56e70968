#pragma once

#include "foundation/Url.h"

namespace lumora {

// How the music picker hands the chosen song's file back to its presenter.
class MyDataSendingDelegateProtocol {
public:
    virtual ~MyDataSendingDelegateProtocol() = default;
    virtual void didPickAudio(const foundation::Url& url) = 0;
};

} // namespace lumora

// adsManager: requests one banner at the top of the screen at every scene start.
#pragma once

#include <memory>

#include "engine/ads.h"
#include "engine/field_types.h"

class adsManager : public engine::Script {
public:
    std::unique_ptr<engine::ads::BannerView> bannerView;

    void start() override;
    void RequestBanner();

    static void describe(engine::ClassBuilder<adsManager>& c);
};

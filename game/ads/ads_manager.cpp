/*
 * Starts the ad service and then loads a banner, both with ids from the scene's settings.
 */
#include "game/ads/ads_manager.h"

#include "engine/fields.h"

using namespace engine;

void adsManager::describe(ClassBuilder<adsManager>& c) { c.method<&adsManager::RequestBanner>("RequestBanner"); }

void adsManager::start() {
    ads::initialize(scene(), scene().settings().get("ad_app_id"));
    RequestBanner();
}

void adsManager::RequestBanner() {
    // A repeated call constructs the new banner before the assignment destroys the old one.
    bannerView = std::make_unique<ads::BannerView>(scene(), scene().settings().get("ad_banner_unit"),
                                                   ads::AdSize::Banner, ads::AdPosition::Top);
    ads::AdRequest request;
    bannerView->LoadAd(request);
}

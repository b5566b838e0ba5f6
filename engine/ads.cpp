/*
 * Routes initialisation and banner loads to the platform's ad network, or to a house one when the
 * platform has none, and leaves each load's outcome in the host's banner state.
 */
#include "engine/ads.h"

#include "engine/scene.h"

namespace engine::ads {

namespace {
AdNetwork& network(Scene& scene) {
    // Static, so the returned reference outlives the call; HouseAds has no fields, so scenes can
    // share it.
    static HouseAds house;
    AdNetwork* n = scene.host().platform.ads;
    return n ? *n : house;
}
}  // namespace

void initialize(Scene& scene, const std::string& applicationId) { network(scene).initialize(applicationId); }

BannerView::BannerView(Scene& scene, std::string unit, AdSize size, AdPosition position)
    : scene_(scene), unit_(std::move(unit)), size_(size), position_(position) {}

void BannerView::LoadAd(const AdRequest& request) {
    if (scene_.tracing()) scene_.trace("ad", "banner " + unit_ + (position_ == AdPosition::Top ? " top" : " bottom"));
    BannerState& b = scene_.host().banner;
    b.requested = true;
    b.unit = unit_;
    b.position = position_;
    b.shown = network(scene_).loadBanner(unit_, size_, request);
}

}  // namespace engine::ads

// The advertising layer the game talks to: initialise with the application identifier,
// create a banner view (unit identifier, standard banner size, top of the screen), build
// an ad request with no options and load it. The network behind it is a backend's choice;
// the built-in one shows the house banner from the scene's own art and sends nothing
// anywhere.
#pragma once

#include <memory>
#include <string>

namespace engine {

class Scene;

namespace ads {

enum class AdSize { Banner };  // the standard banner: 320 x 50 density-independent pixels
enum class AdPosition { Top, Bottom };

// An ad request; the game sets no options.
struct AdRequest {};

// What the screen shows of the banner, for the renderer.
struct BannerState {
    bool requested = false;
    bool shown = false;
    std::string unit;
    AdPosition position = AdPosition::Top;
};

// A source of banner ads. The built-in HouseAds answers every load with the house banner.
class AdNetwork {
public:
    virtual ~AdNetwork() = default;
    virtual void initialize(const std::string& applicationId) = 0;
    // Loads a banner for the unit; true when there is something to show.
    virtual bool loadBanner(const std::string& unit, AdSize size, const AdRequest& request) = 0;
};

class HouseAds : public AdNetwork {
public:
    void initialize(const std::string&) override {}
    bool loadBanner(const std::string&, AdSize, const AdRequest&) override { return true; }
};

// Initialises the scene's advertising network (the platform's, or the house one).
void initialize(Scene& scene, const std::string& applicationId);

class BannerView {
public:
    BannerView(Scene& scene, std::string unit, AdSize size, AdPosition position);
    // Traced as `ad banner UNIT top`; the outcome is not reported to the caller.
    void LoadAd(const AdRequest& request);

private:
    Scene& scene_;
    std::string unit_;
    AdSize size_;
    AdPosition position_;
};

}  // namespace ads
}  // namespace engine

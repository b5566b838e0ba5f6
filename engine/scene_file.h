// The scene file (JSON) and its loader. The loader reads the assets, builds the object
// tree with its components, creates every script, reads the scene-set fields, binds the
// UI buttons and validates everything the scripts rely on. Every problem is collected
// and reported at once, before any script code runs.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/scene.h"
#include "engine/script.h"

namespace engine {

// Bad input: one or more problems, each "file: /object/path: Script.field: message".
class SceneError : public std::runtime_error {
public:
    explicit SceneError(std::vector<std::string> problems);
    const std::vector<std::string>& problems() const { return problems_; }

private:
    std::vector<std::string> problems_;
};

// What a field reader may look up.
class LoadContext {
public:
    LoadContext(Scene& scene, const AssetLibrary& assets) : scene_(scene), assets_(assets) {}
    Scene& scene() const { return scene_; }
    const AssetLibrary& assets() const { return assets_; }

private:
    Scene& scene_;
    const AssetLibrary& assets_;
};

// Collects problems found by the class descriptions' checks.
class Validator {
public:
    Validator(std::vector<std::string>& problems, std::string prefix)
        : problems_(problems), prefix_(std::move(prefix)) {}
    void problem(const std::string& field, const std::string& message);

private:
    std::vector<std::string>& problems_;
    std::string prefix_;
};

// The parsed scene file, kept to rebuild the scene on a reload.
struct SceneDocument {
    std::string file;      // for messages
    std::string assetRoot;  // directory asset files are relative to
    Json json;
    std::shared_ptr<AssetLibrary> assets;
    std::vector<std::string> problems;  // found while reading; reported by buildScene
};

// Reads and parses a scene file and its assets; throws SceneError when the file cannot be
// read or is not JSON. Other problems wait in `problems` for buildScene.
SceneDocument readSceneFile(const std::string& path);
SceneDocument parseSceneText(const std::string& text, const std::string& fileName, const std::string& assetRoot);

// Builds a scene from a document; throws SceneError listing every problem.
std::unique_ptr<Scene> buildScene(const SceneDocument& doc, const ScriptRegistry& registry, SceneHost& host);

// "line L, column C" of a byte offset in a text.
std::string lineAndColumn(const std::string& text, std::size_t byteOffset);

}  // namespace engine

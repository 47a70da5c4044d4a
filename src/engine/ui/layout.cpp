/*
 * Turns layout JSON into node trees and keeps the table that maps type names to component
 * factories. Make and Fill recurse through the data: a node is created, its include merged, then
 * its rect, components, children and active state are applied in that order. Waking is a separate
 * step after the tree is complete, and World::buildDepth tells a nested build to leave it to the
 * outer one. The merged data stays on the node as its prefab, from which Instantiate builds
 * copies.
 */
#include "engine/ui/layout.h"

#include <map>

#include "engine/core/log.h"
#include "engine/res/resources.h"
#include "engine/ui/line_renderer.h"
#include "engine/ui/screen_shape.h"
#include "engine/ui/scroll.h"
#include "engine/ui/ui.h"

namespace eng {
namespace {
// The types a layout may name, kept by the world (a fresh world knows the engine's own types; the game registers
// its own into it); with no world, a table of its own.
struct ComponentTypes {
  ComponentTypes() {
    m["Canvas"] = [] { return std::make_unique<Canvas>(); };
    m["CanvasGroup"] = [] { return std::make_unique<CanvasGroup>(); };
    m["RectMask"] = [] { return std::make_unique<RectMask>(); };
    m["Image"] = [] { return std::make_unique<Image>(); };
    m["InvisibleGraphic"] = [] { return std::make_unique<InvisibleGraphic>(); };
    m["Text"] = [] { return std::make_unique<Text>(); };
    m["Button"] = [] { return std::make_unique<Button>(); };
    m["UILineRenderer"] = [] { return std::make_unique<UILineRenderer>(); };
    m["ScrollRect"] = [] { return std::make_unique<ScrollRect>(); };
    m["RecyclingGridView"] = [] { return std::make_unique<RecyclingGridView>(); };
    m["ScreenShape"] = [] { return std::make_unique<ScreenShape>(); };
  }
  std::map<std::string, ComponentRegistry::Factory> m;
};

std::map<std::string, ComponentRegistry::Factory>& Factories() {
  // Looked up anew on each call, so a registration lands in the table of the world current at that
  // moment and is not seen through another world's table.
  if (World* w = World::Current()) return w->Part<ComponentTypes>().m;
  static ComponentTypes loose;
  return loose.m;
}

Vec2 V2(const nlohmann::json& j, Vec2 def) {
  if (j.is_array() && j.size() >= 2 && j[0].is_number() && j[1].is_number())
    return {j[0].get<float>(), j[1].get<float>()};
  // A single number serves for both axes: "scale": 2 gives {2, 2}.
  if (j.is_number()) return {j.get<float>(), j.get<float>()};
  return def;
}

// A member that should be a string; anything else (a designer's slip) counts as missing.
std::string StringOr(const nlohmann::json& j, const char* key, const std::string& def) {
  if (!j.is_object()) return def;
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : def;
}

// Marks a build in progress for BuildUnder. The destructor lowers the count even when an exception
// leaves the build, so later builds still wake their trees.
struct BuildScope {
  BuildScope() { ++World::buildDepth; }
  ~BuildScope() { --World::buildDepth; }
};

void Fill(Node& n, const nlohmann::json& data, int depth);

std::unique_ptr<Node> Make(const nlohmann::json& data, int depth) {
  auto n = std::make_unique<Node>(StringOr(data, "name", "Node"));
  Fill(*n, data, depth);
  return n;
}

void Fill(Node& n, const nlohmann::json& src, int depth) {
  // The root has depth 0, so a node at depth 33 is kept but left empty. This also ends the
  // recursion when a layout includes itself through one of its children.
  if (depth > 32) {
    LogError("layout nested too deeply at " + n.name);
    return;
  }
  nlohmann::json data = src;
  // "include": another layout file whose root is this node; local members override it.
  if (src.contains("include") && src["include"].is_string()) {
    auto inc = Resources::LoadJson(src["include"].get<std::string>());
    if (!inc || !inc->is_object()) {
      LogError("layout include not found: " + src["include"].get<std::string>());
    } else {
      data = *inc;
      for (auto& [k, v] : src.items())
        if (k != "include") {
          // A local rect is merged member by member, while other members replace the included ones
          // whole. An included rect with pos and size, overridden by a local rect with just pos,
          // keeps its size.
          if (k == "rect" && data.contains("rect") && v.is_object())
            for (auto& [rk, rv] : v.items()) data["rect"][rk] = rv;
          else data[k] = v;
        }
      // The local name wins, then the included root's, then the one the node already has.
      n.name = StringOr(src, "name", StringOr(data, "name", n.name));
    }
  }
  // Stored after the merge, so a copy starts from the combined data with the local overrides in
  // it.
  n.prefab = std::make_shared<const nlohmann::json>(data);
  if (data.contains("rect")) ApplyRect(data["rect"], n.rect);
  if (data.contains("components") && data["components"].is_array()) {
    for (auto& cd : data["components"]) {
      if (!cd.is_object()) {
        LogError("layout: a component of " + n.name + " is not an object");
        continue;
      }
      std::string type = StringOr(cd, "type", "");
      auto c = ComponentRegistry::Create(type);
      if (!c) {
        LogError("layout: unknown component type '" + type + "' on " + n.name);
        continue;
      }
      // Attached before Deserialize so that the component can already reach its node, for instance
      // to name it in an error message.
      Component* raw = n.AttachComponent(std::move(c));
      try {
        raw->Deserialize(cd);
      } catch (const std::exception& e) {
        // The component stays attached after an exception, with the fields read so far and
        // defaults for the rest.
        LogError("layout: bad data for " + type + " on " + n.name + ": " + e.what());
      }
      if (cd.contains("enabled") && cd["enabled"].is_boolean()) raw->enabled = cd["enabled"].get<bool>();
    }
  }
  if (data.contains("children") && data["children"].is_array())
    for (auto& ch : data["children"])
      if (ch.is_object()) n.AddChild(Make(ch, depth + 1));
  if (data.contains("active") && data["active"].is_boolean()) n.SetActive(data["active"].get<bool>());
}
}  // namespace

void ComponentRegistry::Register(const std::string& type, Factory f) { Factories()[type] = std::move(f); }

std::unique_ptr<Component> ComponentRegistry::Create(const std::string& type) {
  auto it = Factories().find(type);
  return it == Factories().end() ? nullptr : it->second();
}

bool ComponentRegistry::Has(const std::string& type) { return Factories().count(type) > 0; }

void ApplyRect(const nlohmann::json& r, RectTransform& rt) {
  if (!r.is_object()) return;
  // Stretch is applied first so that later members can refine it: with "size": [-20, 0] the rect
  // fills its parent but is 20 units narrower.
  if (r.contains("stretch") && r["stretch"].is_boolean() && r["stretch"].get<bool>()) {
    rt.anchorMin = {0, 0};
    rt.anchorMax = {1, 1};
    rt.sizeDelta = {0, 0};
  }
  // Sets both anchors to one point. anchorMin and anchorMax come after it and can still move
  // either of them.
  if (r.contains("anchor")) rt.anchorMin = rt.anchorMax = V2(r["anchor"], rt.anchorMin);
  if (r.contains("anchorMin")) rt.anchorMin = V2(r["anchorMin"], rt.anchorMin);
  if (r.contains("anchorMax")) rt.anchorMax = V2(r["anchorMax"], rt.anchorMax);
  if (r.contains("pivot")) rt.pivot = V2(r["pivot"], rt.pivot);
  if (r.contains("pos")) rt.anchoredPosition = V2(r["pos"], rt.anchoredPosition);
  if (r.contains("size")) rt.sizeDelta = V2(r["size"], rt.sizeDelta);
  if (r.contains("scale")) {
    Vec2 s = V2(r["scale"], {rt.localScale.x, rt.localScale.y});
    rt.localScale = {s.x, s.y, 1};
  }
  if (r.contains("rot") && r["rot"].is_number()) rt.rotation = r["rot"].get<float>();
}

std::unique_ptr<Node> BuildNode(const nlohmann::json& data) {
  std::unique_ptr<Node> n;
  {
    // The scope closes before AwakeTree, so this build no longer counts as running when Awake code
    // builds further nodes.
    BuildScope scope;
    n = Make(data, 0);
  }
  n->AwakeTree();
  return n;
}

Node* BuildUnder(const nlohmann::json& data, Node* parent) {
  std::unique_ptr<Node> n;
  {
    BuildScope scope;
    n = Make(data, 0);
  }
  Node* raw = parent->AddChild(std::move(n));
  // Inside another build the new nodes hang in a tree that is not finished, so waking them is left
  // to the outermost build.
  if (World::buildDepth == 0) raw->AwakeTree();
  // Enable callbacks for what is active now that it hangs in the tree.
  return raw;
}

std::unique_ptr<Node> LoadLayout(const std::string& resPath) {
  auto j = Resources::LoadJson(resPath);
  if (!j || !j->is_object()) {
    LogError("layout not found or unreadable: " + resPath);
    // The caller gets an empty node named after the path instead of null.
    return std::make_unique<Node>(resPath);
  }
  return BuildNode(*j);
}

Node* Node::Instantiate(Node* parent) const {
  if (!prefab) {
    LogError("cannot copy node without layout data: " + name);
    return nullptr;
  }
  // The copy is built from the layout data, not from the live node, so children added or component
  // fields changed at run time are not carried over. Name, active flag and rect are the
  // exceptions, taken from the node as it is now.
  nlohmann::json data = *prefab;
  data["name"] = name;
  data["active"] = activeSelf_;
  Node* n = parent ? BuildUnder(data, parent) : World::Current()->AddRoot(BuildNode(data));
  // Set after the build, so it replaces the rect from the layout data and whatever Awake did to
  // it.
  n->rect = rect;
  return n;
}

}  // namespace eng

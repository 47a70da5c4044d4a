#pragma once
// Builds node trees from layout data (assets/Resources/UI/*.json): names,
// rect transforms, components by type name with their fields, children, and
// nested layouts by "include". Game code registers its own component types.
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/node.h"

namespace eng {

class ComponentRegistry {
public:
  using Factory = std::function<std::unique_ptr<Component>()>;
  static void Register(const std::string& type, Factory f);
  template <class T>
  static void Register(const std::string& type) {
    Register(type, [] { return std::make_unique<T>(); });
  }
  static std::unique_ptr<Component> Create(const std::string& type);
  static bool Has(const std::string& type);
};

// Builds a tree from layout data under `parent` (or as a detached tree when
// none). Components get Deserialize with their data, then Awake once the whole
// tree exists. Errors are logged and the node is built without the bad part.
std::unique_ptr<Node> BuildNode(const nlohmann::json& data);
Node* BuildUnder(const nlohmann::json& data, Node* parent);
// Loads "UI/<name>" and builds it.
std::unique_ptr<Node> LoadLayout(const std::string& resPath);

// Applies the "rect" member of layout data to a transform.
void ApplyRect(const nlohmann::json& rect, RectTransform& rt);

}  // namespace eng

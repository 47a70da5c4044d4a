/*
 * Builds the sign-in and leaderboard screens from layouts, and adds a state dump and a wait
 * command for scripted runs. Each screen keeps a static pointer to its open copy, set on waking
 * and cleared on closing, which prevents a second copy and tells the back key what to close.
 * Sign-in passes the typed fields to the online services and stays open until they accept. The
 * leaderboard copies the view it is given and rebuilds its rows from it.
 */
#include "services/online_overlays.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "app/game_host.h"
#include "data/cloud_service_manager.h"
#include "services/game_service_manager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/loc/localization.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/ui.h"

namespace {
// Null when either the node or the component is missing; callers test the result, so a layout may
// leave out optional parts.
template <class T>
T* FindIn(eng::Node* root, const std::string& name) {
  eng::Node* n = root->FindDeep(name);
  return n ? n->GetComponent<T>() : nullptr;
}

eng::Node* OpenLayout(const std::string& path) {
  auto* w = eng::World::Current();
  if (!w) return nullptr;
  auto root = eng::LoadLayout(path);
  if (!root) {
    eng::LogError("[online] missing layout " + path);
    return nullptr;
  }
  eng::Node* r = w->AddRoot(std::move(root));
  if (auto* c = r->GetComponent<eng::Canvas>()) c->SetScreen(eng::Screen::SizePx());
  // Waking the tree here means the component's pointers are already set when this returns;
  // LeaderboardOverlay::Show fills the board straight afterwards and depends on it.
  r->AwakeTree();
  return r;
}

void DumpOnline(void* orderedJson) {
  auto& j = *static_cast<nlohmann::ordered_json*>(orderedJson);
  auto& kit = OnlineServices::Get();
  // Existing() keeps the dump from creating the manager just to report an empty id list.
  auto* gs = GameServiceManager::Existing();
  j["service"] = {{"available", kit.IsAvailable()},
                  {"signedIn", kit.IsSignedIn()},
                  {"cloudState", CloudServiceInitStateName(CloudServiceManager::Instance().cloudInitState())},
                  {"rankingIDs", gs ? gs->rankingIDs : std::vector<std::string>{}}};
  if (LeaderboardOverlay::Instance) {
    auto rows = nlohmann::ordered_json::array();
    for (auto& e : LeaderboardOverlay::Instance->view.entries)
      rows.push_back({{"name", e.name}, {"score", e.score}, {"rank", e.rank}});
    j["leaderboard"] = rows;
  }
}
// What the player reads for a refused sign-in (the server's own text goes to the log only).
const char* SignInErrorTerm(long status) {
  switch (status) {
    case 401: return "signInWrong";
    case 409: return "signInTaken";
    case 429: return "signInTooMany";
    case 400: return "signInRules";
    case 0: return "signInOffline";
    // Any other status, such as 500, reads to the player the same as no connection.
    default: return "signInOffline";
  }
}

// wait-online [SECONDS]: frames until every request of the game service has been answered.
bool WaitOnlineCommand(const std::string& cmd, const std::vector<std::string>& args, std::ostream&, GameHost& host) {
  if (cmd != "wait-online") return false;
  double limit = 10;
  if (!args.empty()) {
    try {
      limit = std::stod(args[0]);
    } catch (...) {
      // An unreadable number becomes an out-of-range one, so it shares the error below. That test
      // is written as a negated range so that NaN fails it too.
      limit = -1;
    }
    if (args.size() > 1 || !(limit > 0 && limit <= 120)) {
      ++host.errors;
      eng::LogError("bad command 'wait-online': wait-online [SECONDS] (0 to 120)");
      return true;
    }
  }
  // The limit is real time, while each pass advances the game by a fixed 1/60 s; the short sleep
  // below gives the answers real time to arrive.
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
  int quiet = 0;
  // A few frames with nothing pending in a row: answers may start new requests.
  while (std::chrono::steady_clock::now() < until && quiet < 3) {
    host.Advance(1.0 / 60.0);
    // Pending counts of 0, 0, 1, 0, 0, 0 take quiet through 1, 2, 0, 1, 2, 3, and the wait ends
    // there. Even an idle service costs three frames.
    if (OnlineServices::Get().Pending() == 0) ++quiet;
    else quiet = 0, std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (quiet < 3) {
    ++host.errors;
    eng::LogError("wait-online: the game service has not answered within " + std::to_string(limit) + " s");
  }
  return true;
}
}  // namespace

// ---- SignInOverlay ----------------------------------------------------------------------------------------------

void SignInOverlay::Awake() {
  Instance = this;
  nameField = FindIn<eng::InputField>(node, "nameField");
  passwordField = FindIn<eng::InputField>(node, "passwordField");
  errorTxt = FindIn<eng::Text>(node, "errorTxt");
  RegisterOp("OnPressedSignInBtn", [this] { OnPressedSignInBtn(); });
  RegisterOp("OnPressedCreateAccountBtn", [this] { OnPressedCreateAccountBtn(); });
  RegisterOp("OnPressedCloseButton", [this] { OnPressedCloseButton(); });
  if (nameField) nameField->Focus();
}

void SignInOverlay::OnDestroy() {
  // Closing clears Instance early, so another overlay may hold it by now; its pointer must not be
  // wiped.
  if (Instance == this) Instance = nullptr;
}

void SignInOverlay::Show() {
  if (Instance) return;
  OpenLayout("UI/Online/SignIn");
}

void SignInOverlay::OnPressedSignInBtn() { Submit(false); }
void SignInOverlay::OnPressedCreateAccountBtn() { Submit(true); }

void SignInOverlay::Submit(bool create) {
  // One request at a time: further presses are ignored until the answer clears busy.
  if (busy || !nameField || !passwordField) return;
  if (nameField->Text().empty() || passwordField->Text().empty()) {
    if (errorTxt) errorTxt->text = eng::Localize("signInNeedBoth");
    return;
  }
  busy = true;
  if (errorTxt) errorTxt->text = eng::Localize("signInWorking");
  // The player can close the overlay while the request is under way. The callback checks this
  // reference before touching any member, as its captured pointer would otherwise dangle.
  eng::OwnerRef self(this);
  OnlineServices::Get().SubmitSignIn(nameField->Text(), passwordField->Text(), create,
                                     [this, self](long status, const std::string& error) {
                                       if (!self.Alive()) return;
                                       busy = false;
                                       // Success is judged by the empty error text, not by the
                                       // status; the status only picks the message, so 401 shows
                                       // "signInWrong". After a refusal the overlay stays open for
                                       // another try.
                                       if (error.empty()) {
                                         eng::InputField::Unfocus();
                                         eng::Node::Destroy(node);
                                         return;
                                       }
                                       eng::Log("[online] sign-in refused: " + error);
                                       if (errorTxt) errorTxt->text = eng::Localize(SignInErrorTerm(status));
                                     });
}

void SignInOverlay::OnPressedCloseButton() {
  eng::InputField::Unfocus();
  eng::Node::Destroy(node);
  // Cleared at once rather than in OnDestroy, and before the cancel, so anything the cancel sets
  // off sees no open overlay and may show a new one.
  Instance = nullptr;
  OnlineServices::Get().CancelSignIn();
}

// ---- LeaderboardOverlay -----------------------------------------------------------------------------------------

void LeaderboardOverlay::Awake() {
  Instance = this;
  weekTxt = FindIn<eng::Text>(node, "weekTxt");
  meTxt = FindIn<eng::Text>(node, "meTxt");
  emptyTxt = FindIn<eng::Text>(node, "emptyTxt");
  content = node->FindDeep("content");
  rowTemplate = node->FindDeep("rowTemplate");
  // The template is only a pattern for Fill to clone and never appears as a row itself.
  if (rowTemplate) rowTemplate->SetActive(false);
  RegisterOp("OnPressedCloseButton", [this] { OnPressedCloseButton(); });
}

void LeaderboardOverlay::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

void LeaderboardOverlay::Show(const LeaderboardView& view, std::function<void()> closed) {
  if (Instance) {
    // One board at a time: the one open takes the new rows.
    Instance->view = view;
    Instance->Fill();
    // The new caller is told at once, since _closed still belongs to whoever opened the board.
    if (closed) closed();
    return;
  }
  eng::Node* r = OpenLayout("UI/Online/Leaderboard");
  auto* o = r ? r->GetComponent<LeaderboardOverlay>() : nullptr;
  if (!o) {
    // A board that cannot open counts as closed, so the caller is not left waiting.
    if (closed) closed();
    return;
  }
  o->view = view;
  o->_closed = std::move(closed);
  o->Fill();
}

void LeaderboardOverlay::Fill() {
  if (weekTxt) weekTxt->text = view.week;
  if (emptyTxt) {
    emptyTxt->node->SetActive(view.entries.empty());
    emptyTxt->text = eng::Localize(view.error.empty() ? "rankingEmpty" : "rankingError");
  }
  if (meTxt)
    meTxt->text = view.me ? eng::Localize("rankingMe") + "  " + std::to_string(view.me->rank) + ".  " + view.me->name +
                                "  " + std::to_string(view.me->score)
                          : "";
  if (!content || !rowTemplate) return;
  // Runs backwards so that removing a child cannot shift those still to be visited. The template
  // is spared because the new rows are cloned from it.
  for (int i = content->ChildCount() - 1; i >= 0; --i)
    if (content->Child(i) != rowTemplate) eng::Node::Destroy(content->Child(i));
  const float rowHeight = rowTemplate->rect.sizeDelta.y;
  for (size_t i = 0; i < view.entries.size(); ++i) {
    const auto& e = view.entries[i];
    eng::Node* row = rowTemplate->Instantiate(content);
    row->name = "row" + std::to_string(i);
    // The clone comes from a hidden template, so it has to be switched on.
    row->SetActive(true);
    // Rows are stacked downwards: with a height of 60 they sit at 0, -60 and -120, and three of
    // them make the content 180 high.
    row->rect.anchoredPosition.y = -rowHeight * static_cast<float>(i);
    if (auto* t = FindIn<eng::Text>(row, "rankTxt")) t->text = std::to_string(e.rank);
    if (auto* t = FindIn<eng::Text>(row, "nameTxt")) t->text = e.name;
    if (auto* t = FindIn<eng::Text>(row, "scoreTxt")) t->text = std::to_string(e.score);
    if (auto* img = FindIn<eng::Image>(row, "bg")) {
      // Both rank and name must match, so another player who merely shares the rank is not
      // highlighted.
      bool mine = view.me && view.me->rank == e.rank && view.me->name == e.name;
      if (mine) img->color = eng::Color(1.0f, 0.93f, 0.70f, 1);
    }
  }
  content->rect.sizeDelta.y = rowHeight * static_cast<float>(view.entries.size());
}

void LeaderboardOverlay::OnPressedCloseButton() {
  eng::Node::Destroy(node);
  Instance = nullptr;
  // Moved out before the call, with Instance already null, so the callback may open another board.
  // Members are still read after Destroy, which must therefore not free the component immediately.
  auto closed = std::move(_closed);
  _closed = nullptr;
  if (closed) closed();
}

bool CloseTopOnlineOverlay() {
  // The leaderboard goes before the sign-in screen, and one call closes at most one of them.
  if (LeaderboardOverlay::Instance) {
    LeaderboardOverlay::Instance->OnPressedCloseButton();
    return true;
  }
  if (SignInOverlay::Instance) {
    SignInOverlay::Instance->OnPressedCloseButton();
    return true;
  }
  return false;
}

void RegisterOnlineComponents() {
  eng::ComponentRegistry::Register<SignInOverlay>("SignInOverlay");
  eng::ComponentRegistry::Register<LeaderboardOverlay>("LeaderboardOverlay");
  eng::ComponentRegistry::Register<eng::InputField>("InputField");
  static bool added = false;
  if (added) return;
  added = true;
  GameHost::AddDumpMember(DumpOnline);
  GameHost::AddCommand(WaitOnlineCommand);
}

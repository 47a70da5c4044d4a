// kestrova-server: accounts, weekly leaderboards and cloud saves for the game, over HTTP(S) with JSON.
#include <signal.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "server.h"

namespace {
// The handlers are installed after this is set, and it goes back to null once Run returns, so a
// later signal does nothing.
kes::Server* gServer = nullptr;

void OnSignal(int) {
  if (gServer) gServer->Stop();
}

const char* kUsage =
    "usage: kestrova-server [--listen HOST:PORT] [--store sqlite:PATH | --store redis://HOST:PORT]\n"
    "                       [--cert FILE --key FILE] [--threads N] [--quiet]\n"
    "  --listen   address to serve (default 127.0.0.1:8787; port 0 picks a free one)\n"
    "  --store    where accounts, boards and saves live (default sqlite:kestrova-server.db)\n"
    "  --cert, --key   serve HTTPS with this certificate chain and private key (PEM)\n"
    "  --threads  connections served at once, long polls included (default 128)\n"
    "  --quiet    no line per request\n"
    "Prints 'listening on HOST:PORT' once it serves.\n";
}  // namespace

int main(int argc, char** argv) {
  std::string listen = "127.0.0.1:8787", storeSpec = "sqlite:kestrova-server.db";
  kes::ServerOptions opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i past the value it takes, so the loop does not read that value as an option. With no
    // argument left it ends the process with status 2.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        std::cerr << "kestrova-server: " << a << " needs a value\n" << kUsage;
        std::exit(2);
      }
      out = argv[++i];
    };
    std::string v;
    if (a == "--listen") {
      value(listen);
    } else if (a == "--store") {
      value(storeSpec);
    } else if (a == "--cert") {
      value(opt.certFile);
    } else if (a == "--key") {
      value(opt.keyFile);
    } else if (a == "--threads") {
      value(v);
      // Text that is not a number gives 0, and the Server raises anything below 4 to 4.
      opt.threads = std::atoi(v.c_str());
    } else if (a == "--quiet") {
      opt.quiet = true;
    } else if (a == "--poll-seconds") {  // tests
      value(v);
      opt.pollSeconds = std::max(1, std::atoi(v.c_str()));
    } else if (a == "--fast-hash") {  // tests and benchmarks only: the least Argon2id cost
      // Both must be nonzero: the Server replaces a zero with libsodium's interactive limits.
      opt.pwOps = 1;
      opt.pwMemBytes = 8192;
    } else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      std::cerr << "kestrova-server: unknown argument " << a << "\n" << kUsage;
      return 2;
    }
  }
  // The two differ when one was given without the other; with both empty the server speaks plain
  // HTTP.
  if (opt.certFile.empty() != opt.keyFile.empty()) {
    std::cerr << "kestrova-server: --cert and --key go together\n";
    return 2;
  }
  // The last colon splits, so an IPv6 address keeps its own: "[::1]:8787" gives "[::1]" and
  // "8787", and the brackets come off below.
  auto colon = listen.rfind(':');
  if (colon == std::string::npos) {
    std::cerr << "kestrova-server: --listen wants HOST:PORT\n";
    return 2;
  }
  std::string host = listen.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  int port = std::atoi(listen.c_str() + colon + 1);
  try {
    auto store = kes::OpenStore(storeSpec);
    kes::Server server(opt, std::move(store));
    // For port 0 this is the port the system picked, which the line printed below passes on.
    int bound = server.Bind(host, port);
    if (bound < 0) {
      std::cerr << "kestrova-server: cannot listen on " << listen << "\n";
      return 1;
    }
    gServer = &server;
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    // Writing to a connection the peer has closed would otherwise end the process; ignored, the
    // write fails with an error.
    signal(SIGPIPE, SIG_IGN);
    // std::endl flushes, so a process reading this through a pipe sees it before Run blocks.
    std::cout << "listening on " << host << ":" << bound << (server.Https() ? " (https)" : "") << std::endl;
    server.Run();
    gServer = nullptr;
  } catch (const kes::StoreError& e) {
    std::cerr << "kestrova-server: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

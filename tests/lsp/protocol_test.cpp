// The protocol layer: the frame reader on pieces of a stream, and the server
// program over real pipes through its whole lifecycle, with malformed and
// hostile input that must get a JSON-RPC error or nothing, never a crash or
// a hang.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/protocol.h"
#include "lsp/server_process.h"

namespace {

using lsp::FrameKind;
using lsp::Json;
using lsp::MessageReader;

std::string framed(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Everything the reader hands out for the stream, fed in pieces of `piece`
// bytes: message bodies as they are, "<bad>" and "<large>" for the others.
std::vector<std::string> frames_of(const std::string& stream, std::size_t piece, std::size_t max_body = 1 << 20) {
  MessageReader reader(max_body);
  std::vector<std::string> found;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    reader.feed(stream.data() + at, std::min(piece, stream.size() - at));
    for (lsp::Frame frame = reader.next(); frame.kind != FrameKind::NONE; frame = reader.next()) {
      if (frame.kind == FrameKind::MESSAGE) found.push_back(frame.body);
      if (frame.kind == FrameKind::BAD_HEADER) found.emplace_back("<bad>");
      if (frame.kind == FrameKind::TOO_LARGE) found.emplace_back("<large>");
    }
  }
  return found;
}

TEST(FrameReader, CutsMessagesOutOfAnyPiecesOfTheStream) {
  struct Case {
    const char* what;
    std::string stream;
    std::vector<std::string> frames;
  };
  const std::string a = R"({"a":1})";
  const std::string b = R"({"b":"\r\n\r\n"})";
  // clang-format off
  const Case cases[] = {
      {"one message", framed(a), {a}},
      {"two joined", framed(a) + framed(b), {a, b}},
      {"other headers and any letter case",
       "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\ncontent-LENGTH: 7\r\n\r\n" + a, {a}},
      {"line ends without CR", "Content-Length: 7\n\n" + a, {a}},
      {"empty body", framed(""), {""}},
      {"garbage before a header", "xyz" + framed(a), {"<bad>", a}},
      {"a header block without a length, then a message", "Content-Type: x\r\n\r\n" + framed(b), {"<bad>", b}},
      {"a length that is no number", "Content-Length: 12x\r\n\r\n" + framed(a), {"<bad>", a}},
      {"a body longer than allowed is skipped whole", "Content-Length: 2000000\r\n\r\n" + std::string(2000000, 'x') + framed(a),
       {"<large>", a}},
      {"a length that no body follows gives way to the next header", "Content-Length: 100000000000\r\n\r\n{\"x\"" + framed(a),
       {"<large>", a}},
  };
  // clang-format on
  for (const Case& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 22}) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      EXPECT_EQ(frames_of(c.stream, piece), c.frames);
    }
  }
}

TEST(FrameReader, WaitsForTheRestOfAHeaderOrBody) {
  MessageReader reader;
  reader.feed("Content-Len", 11);
  EXPECT_EQ(reader.next().kind, FrameKind::NONE);
  reader.feed("gth: 4\r\n\r\n{}", 12);
  EXPECT_EQ(reader.next().kind, FrameKind::NONE);
  reader.feed("[]", 2);
  lsp::Frame frame = reader.next();
  EXPECT_EQ(frame.kind, FrameKind::MESSAGE);
  EXPECT_EQ(frame.body, "{}[]");
  EXPECT_EQ(reader.pending(), 0u);
}

class ServerProtocol : public ::testing::Test {
 protected:
  ServerProcess server;

  Json error_of(const std::optional<Json>& reply) {
    EXPECT_TRUE(reply.has_value()) << "no reply";
    if (!reply || !reply->contains("error")) {
      ADD_FAILURE() << "no error in " << (reply ? reply->dump() : "");
      return nullptr;
    }
    return (*reply)["error"];
  }
};

TEST_F(ServerProtocol, LifecycleFromInitializeToExitAfterShutdown) {
  server.request(1, "textDocument/hover");
  EXPECT_EQ(error_of(server.response(1))["code"], lsp::SERVER_NOT_INITIALIZED);

  server.request(2, "initialize", {{"rootUri", nullptr}, {"capabilities", Json::object()}});
  std::optional<Json> init = server.response(2);
  ASSERT_TRUE(init);
  const Json& capabilities = (*init)["result"]["capabilities"];
  EXPECT_EQ(capabilities["textDocumentSync"]["change"], 2);
  for (const char* provider : {"hoverProvider", "definitionProvider", "referencesProvider", "documentSymbolProvider"})
    EXPECT_EQ(capabilities[provider], true) << provider;
  EXPECT_TRUE(capabilities.contains("completionProvider"));

  server.request(3, "initialize", Json::object());
  EXPECT_EQ(error_of(server.response(3))["code"], lsp::INVALID_REQUEST);
  server.notify("initialized");

  // Null params, as clients send the void params of shutdown and exit.
  server.request(4, "shutdown", nullptr);
  std::optional<Json> shutdown = server.response(4);
  ASSERT_TRUE(shutdown);
  EXPECT_TRUE((*shutdown)["result"].is_null());

  server.request(5, "textDocument/hover",
                 {{"textDocument", {{"uri", "file:///x.asm"}}}, {"position", {{"line", 0}, {"character", 0}}}});
  EXPECT_EQ(error_of(server.response(5))["code"], lsp::INVALID_REQUEST);
  server.notify("exit", nullptr);
  EXPECT_EQ(server.wait_for_exit(), 0);
}

TEST_F(ServerProtocol, EndsWithStatusOneWithoutShutdown) {
  struct Case {
    const char* what;
    bool send_exit;
  };
  for (const Case& c : {Case{"exit before shutdown", true}, Case{"input closed", false}}) {
    SCOPED_TRACE(c.what);
    ServerProcess process;
    process.initialize();
    if (c.send_exit)
      process.notify("exit");
    else
      process.close_input();
    EXPECT_EQ(process.wait_for_exit(), 1);
  }
}

TEST_F(ServerProtocol, AnswersMessagesSplitIntoPiecesAndJoinedInOneWrite) {
  std::string init = lsp::frame_message(
      {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", Json::object()}}}});
  for (std::size_t at = 0; at < init.size(); at += 7) {
    server.write_raw(init.substr(at, 7));
    ::usleep(500);
  }
  ASSERT_TRUE(server.response(1));
  Json position = {{"textDocument", {{"uri", "file:///nowhere/x.asm"}}}, {"position", {{"line", 0}, {"character", 0}}}};
  std::string joined;
  for (int id = 10; id < 13; ++id)
    joined +=
        lsp::frame_message({{"jsonrpc", "2.0"}, {"id", id}, {"method", "textDocument/hover"}, {"params", position}});
  server.write_raw(joined);
  for (int id = 10; id < 13; ++id) {
    std::optional<Json> reply = server.receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["id"], id);
    EXPECT_TRUE(reply->contains("result"));
  }
}

TEST_F(ServerProtocol, MalformedMessagesGetAnErrorOrNothing) {
  server.initialize();
  struct Case {
    const char* what;
    std::string bytes;
    int code;  // 0: no reply at all; -1: an error shown to the user (window/showMessage)
  };
  // clang-format off
  const Case cases[] = {
      {"not JSON", framed("{\"jsonrpc\":"), lsp::PARSE_ERROR},
      {"invalid UTF-8", framed("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"\xff\"}"), lsp::PARSE_ERROR},
      {"an array (a batch)", framed("[1,2]"), lsp::INVALID_REQUEST},
      {"a number", framed("42"), lsp::INVALID_REQUEST},
      {"no method", framed(R"({"jsonrpc":"2.0","id":7})"), lsp::INVALID_REQUEST},
      {"a method that is no string", framed(R"({"jsonrpc":"2.0","id":7,"method":5})"), lsp::INVALID_REQUEST},
      {"an id that is an object", framed(R"({"jsonrpc":"2.0","id":{},"method":"shutdown"})"), lsp::INVALID_REQUEST},
      {"params that are a string", framed(R"({"jsonrpc":"2.0","id":7,"method":"textDocument/hover","params":"x"})"),
       lsp::INVALID_REQUEST},
      {"an unknown request", framed(R"({"jsonrpc":"2.0","id":7,"method":"textDocument/typeDefinition","params":{}})"),
       lsp::METHOD_NOT_FOUND},
      {"params of the wrong type", framed(R"({"jsonrpc":"2.0","id":7,"method":"textDocument/hover","params":{"textDocument":{"uri":3}}})"),
       lsp::INVALID_PARAMS},
      {"an unknown notification", framed(R"({"jsonrpc":"2.0","method":"$/somethingNew","params":{}})"), 0},
      {"a didChange of a document never opened",
       framed(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///never.asm","version":2},"contentChanges":[{"text":"nop"}]}})"),
       -1},
      {"a didChange with a range past the document's lines",
       framed(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"untitled:a","version":2},"contentChanges":[{"range":{"start":{"line":5,"character":0},"end":{"line":5,"character":0}},"text":"x"}]}})"),
       -1},
      {"a length no body follows", "Content-Length: 100000000000\r\n\r\n", lsp::INVALID_REQUEST},
      {"a malformed didOpen", framed(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":7}})"), 0},
      {"a header without a length", "Content-Type: text/plain\r\n\r\n", 0},
      {"a response to nothing", framed(R"({"jsonrpc":"2.0","id":99,"result":null})"), 0},
  };
  // clang-format on
  // A document that is no file: it is never assembled, so no diagnostics
  // come between the answers.
  server.notify("textDocument/didOpen",
                {{"textDocument", {{"uri", "untitled:a"}, {"languageId", "korvax"}, {"version", 1}, {"text", "nop\n"}}}});
  int probe = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.write_raw(c.bytes);
    // A request after each case: its answer must be the next message unless
    // the case itself gets one first.
    server.request(++probe, "shutdown_probe");
    std::optional<Json> first = server.receive();
    ASSERT_TRUE(first) << "no answer: the server hangs or died";
    if (c.code == -1) {
      EXPECT_EQ((*first)["method"], "window/showMessage") << first->dump();
      first = server.receive();
      ASSERT_TRUE(first);
    } else if (c.code != 0) {
      EXPECT_EQ(error_of(first)["code"], c.code) << first->dump();
      first = server.receive();
      ASSERT_TRUE(first);
    }
    EXPECT_EQ((*first)["id"], probe) << first->dump();
    EXPECT_EQ(error_of(first)["code"], lsp::METHOD_NOT_FOUND);
  }
  server.request(1, "shutdown");
  ASSERT_TRUE(server.response(1));
  server.notify("exit");
  EXPECT_EQ(server.wait_for_exit(), 0);
}

// Sources that break naive servers: the assembler reads them like any other
// source, and the server answers afterwards.
TEST_F(ServerProtocol, HostileSourcesGetDiagnosticsAndTheServerStaysUp) {
  server.initialize();
  // Bytes 80h-FFh, then 01h-7Fh, then a NUL, then a Ctrl-Z: the assembler
  // reads up to the Ctrl-Z and no further, so nothing after it is reported.
  std::string binary;
  for (int i = 0x80; i < 0x100; ++i) binary += static_cast<char>(i);
  binary += "\n";
  for (int i = 1; i < 0x80; ++i)
    if (i != '\n' && i != 0x1A) binary += static_cast<char>(i);
  binary += std::string("\n\0 nop\n", 7) + "\x1A bogus\n\tbogus\n";
  // Text in JSON is UTF-8: each byte above 7Fh arrives as a two-byte character.
  std::string binary_utf8;
  for (unsigned char c : binary) {
    if (c < 0x80)
      binary_utf8 += static_cast<char>(c);
    else
      binary_utf8 += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
  }
  struct Case {
    const char* what;
    std::string text;
    std::size_t lines;  // every diagnostic stands on one of the first `lines` lines
  };
  // clang-format off
  const Case cases[] = {
      {"bytes 00h-FFh", binary_utf8, 2},
      {"a 100,000-character line", "\t" + std::string(100000, 'x') + "\n\tnop\n", 1},
      {"an error after a comment longer than a reading", ";" + std::string(300, 'x') + "\n\tbogus\n", 2},
  };
  // clang-format on
  int id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string uri = "file:///tmp/korvax-lsp-hostile-" + std::to_string(id) + ".asm";
    server.notify("textDocument/didOpen",
                  {{"textDocument", {{"uri", uri}, {"languageId", "asm"}, {"version", 1}, {"text", c.text}}}});
    std::optional<Json> diagnostics = server.diagnostics(uri);
    ASSERT_TRUE(diagnostics) << "no diagnostics";
    EXPECT_FALSE(diagnostics->empty());
    for (const Json& diagnostic : *diagnostics)
      EXPECT_LT(diagnostic["range"]["start"]["line"], c.lines) << diagnostic.dump();
    server.request(++id, "textDocument/hover",
                   {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 0}, {"character", 5000}}}});
    std::optional<Json> hover = server.response(id);
    ASSERT_TRUE(hover);
    EXPECT_TRUE(hover->contains("result"));
  }
}

}  // namespace

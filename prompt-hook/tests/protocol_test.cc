/*
 * Tests the wire protocol between the hook and its host over connected Unix sockets.
 * `read_response_line` is checked on reassembling one newline-ended frame from separate reads,
 * within a size limit and a deadline. `check_response` is checked on parsing that line, validating
 * each member in turn and verifying its HMAC-SHA256 proof against the request's nonce and the
 * shared token. `exchange` is run against a thread that plays the host, and `query_context` is
 * checked on how it refuses socket paths. The helpers build responses proved under a fixed token
 * and nonce, so each case changes one thing.
 */
#include "prompt-hook/protocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "common/unique_fd.h"
#include "prompt-hook/canonical_json.h"
#include "prompt-hook/hex.h"
#include "prompt-hook/json_reader.h"
#include "prompt-hook/proofs.h"

namespace korvo::promptlink {
namespace {

// `kToken` is 64 lower-case hex characters, and so is `kNonce` (32 '0' then 32 'f').
const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kNonce = std::string(32, '0') + std::string(32, 'f');

// `ours` is the end under test and `theirs` stands in for the host; `UniqueFd` closes both.
struct Pair {
  UniqueFd ours, theirs;
};

Pair socket_pair(int type) {
  int fds[2];
  // This uses `EXPECT` rather than `ASSERT` because gtest's `ASSERT` macros only compile in
  // functions returning void.
  EXPECT_EQ(socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, fds), 0);
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

Deadline soon() { return Clock::now() + std::chrono::milliseconds(QUERY_TIMEOUT_MS); }

// `proof_for` hex-encodes HMAC-SHA256, keyed by `token`, over `response_proof_input(nonce,
// context)`. The defaults produce the proof that `check_response(line, kNonce, kToken)` expects.
// Other arguments build the wrong-nonce and wrong-key cases.
std::string proof_for(const std::string& context, const std::string& nonce = kNonce,
                      const std::string& token = kToken) {
  return hex_encode(hmac_sha256(token, response_proof_input(nonce, context)));
}

std::string response_for(const std::string& context) {
  return canonical_json(CanonicalObject{
      {"context", context}, {"proof", proof_for(context)}, {"version", PROTOCOL_VERSION}});
}

// Casting to unsigned char before `std::toupper` keeps bytes above 0x7f defined. This yields a
// proof that differs from the right one only in letter case.
std::string hex_upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Each record arrives as one read, so the sizes of the chunks are exact.
Result<std::string> read_records(const std::vector<std::string>& records, bool close_after) {
  // A seqpacket socket keeps record boundaries, so each record sent here is delivered to exactly
  // one read on the other end.
  Pair pair = socket_pair(SOCK_SEQPACKET);
  for (const auto& record : records) {
    EXPECT_EQ(send(pair.theirs.get(), record.data(), record.size(), 0),
              static_cast<ssize_t>(record.size()));
  }
  // Records already queued stay readable after the peer closes. The reader sees them and then end
  // of stream, which is what the "endpoint_closed" cases rely on.
  if (close_after) pair.theirs.reset();
  return read_response_line(pair.ours.get(), soon());
}

std::vector<std::string> chunked(const std::string& bytes, size_t size = READ_CHUNK_BYTES) {
  std::vector<std::string> records;
  for (size_t i = 0; i < bytes.size(); i += size) records.push_back(bytes.substr(i, size));
  return records;
}

// These cases show three things. A '\r' before the newline is left for the JSON parser. Bytes
// after the first newline are dropped. The limit counts the newline: 16383 bytes plus '\n' is
// 16384 bytes and is accepted.
TEST(ResponseFrame, JoinsChunksAndStopsAtTheFirstNewline) {
  struct Case {
    const char* name;
    std::vector<std::string> records;
    std::string line;
  };
  const Case cases[] = {
      {"split", {"{\"con", "text\":", "1}\n"}, "{\"context\":1}"},
      {"carriage return kept for the parser", {"{}\r\n"}, "{}\r"},
      {"bytes after the newline ignored", {"{}\n{\"more\":1}\n"}, "{}"},
      {"16384 bytes with the newline", chunked(std::string(16383, 'a') + "\n"), std::string(16383, 'a')},
  };
  for (const auto& c : cases) {
    Result<std::string> line = read_records(c.records, /*close_after=*/true);
    ASSERT_TRUE(std::holds_alternative<std::string>(line)) << c.name;
    EXPECT_EQ(std::get<std::string>(line), c.line) << c.name;
  }
}

TEST(ResponseFrame, RefusesOversizedFramesAndEarlyClose) {
  // Only 16001 bytes precede the newline. That still fails, so the limit applies to the bytes
  // gathered across reads, not to the length of the line.
  std::vector<std::string> overshoot = chunked(std::string(16000, 'a'));  // 15 x 1024 + 640
  overshoot.push_back("}\n" + std::string(1022, 'b'));  // newline inside, but 16000 + 1024 > 16384
  struct Case {
    const char* name;
    std::vector<std::string> records;
    std::string word;
  };
  const Case cases[] = {
      {"16385 bytes without a newline", chunked(std::string(16385, 'a')), "frame_too_large"},
      {"chunk with the newline brings the total over", overshoot, "frame_too_large"},
      {"closed before a newline", {"{\"context\":"}, "endpoint_closed"},
      {"closed at once", {}, "endpoint_closed"},
  };
  for (const auto& c : cases) {
    Result<std::string> line = read_records(c.records, /*close_after=*/true);
    ASSERT_TRUE(std::holds_alternative<Failure>(line)) << c.name;
    EXPECT_EQ(std::get<Failure>(line).word, c.word) << c.name;
  }
}

// The peer stays open and silent, so no data and no end of stream ever arrive. Only the deadline
// can end the read, and the last check shows it did not give up early.
TEST(ResponseFrame, ASilentPeerTimesOutAtTheDeadline) {
  Pair pair = socket_pair(SOCK_STREAM);
  const Deadline deadline = Clock::now() + std::chrono::milliseconds(20);
  Result<std::string> line = read_response_line(pair.ours.get(), deadline);
  ASSERT_TRUE(std::holds_alternative<Failure>(line));
  EXPECT_EQ(std::get<Failure>(line).word, "timeout");
  EXPECT_GE(Clock::now(), deadline);
}

// The failure words follow the order of the checks. A non-object or non-string context gives
// "invalid_context". A missing proof gives "invalid_proof". A version that is not the integer 2,
// or a proof that is not 64 lower-case hex characters, gives "invalid_response". Only a
// well-formed response reaches the HMAC comparison and "proof mismatch". Parse errors, including
// invalid UTF-8 and lone surrogates, give "json".
TEST(ResponseCheck, AcceptsOnlyAProvedWellFormedResponse) {
  const std::string proof = proof_for("ctx");
  const std::string max_context(MAX_CONTEXT_BYTES - 1, 'x');
  // The two-byte "é" takes the context one byte over the limit while keeping it valid UTF-8. The
  // case therefore fails on size rather than on encoding.
  const std::string over_context = std::string(MAX_CONTEXT_BYTES - 1, 'x') + "\xc3\xa9";  // 12001 bytes
  struct Case {
    const char* name;
    std::string line;
    std::string failure;  // empty: accepted
  };
  const Case cases[] = {
      {"canonical", response_for("ctx"), ""},
      {"extra members and whitespace", " {\"version\":2,\"x\":[1],\"context\":\"ctx\",\"proof\":\"" + proof + "\"}\r", ""},
      {"invalid UTF-8 in the context", response_for(max_context + "\xc3"), "json"},
      {"12000-byte context", response_for(std::string(MAX_CONTEXT_BYTES, 'x')), ""},
      {"12001-byte context", response_for(over_context), "invalid_response"},
      {"not an object", "[1]", "invalid_context"},
      {"numeric context", R"({"context":1,"proof":"p","version":2})", "invalid_context"},
      {"no proof", R"({"context":"ctx","version":2})", "invalid_proof"},
      {"version 2.0", R"({"context":"ctx","proof":")" + proof + R"(","version":2.0})", "invalid_response"},
      {"version as text", R"({"context":"ctx","proof":")" + proof + R"(","version":"2"})", "invalid_response"},
      {"version 3", R"({"context":"ctx","proof":")" + proof + R"(","version":3})", "invalid_response"},
      {"upper-case proof", R"({"context":"ctx","proof":")" + hex_upper(proof) + R"(","version":2})", "invalid_response"},
      {"62-character proof", R"({"context":"ctx","proof":")" + proof.substr(2) + R"(","version":2})", "invalid_response"},
      {"syntax error", "{\"context\":", "json"},
      {"trailing value", response_for("ctx") + " 1", "json"},
      {"NUL after the document", response_for("ctx") + std::string("\0junk", 5), "json"},
      {"lone surrogate", R"({"context":"\udc00","proof":")" + proof + R"(","version":2})", "json"},
      {"proof over the wrong label",
       R"({"context":"ctx","proof":")" + hex_encode(hmac_sha256(kToken, request_proof_input(kNonce, "ctx", 1, "s"))) + R"(","version":2})",
       "proof mismatch"},
      {"proof over another nonce", R"({"context":"ctx","proof":")" + proof_for("ctx", std::string(64, '1')) + R"(","version":2})",
       "proof mismatch"},
      {"proof under another key", R"({"context":"ctx","proof":")" + proof_for("ctx", kNonce, std::string(64, 'a')) + R"(","version":2})",
       "proof mismatch"},
  };
  for (const auto& c : cases) {
    Result<std::string> result = check_response(c.line, kNonce, kToken);
    if (c.failure.empty()) {
      // gtest evaluates a streamed message only when the assertion fails. At that point the result
      // holds a `Failure`, so `std::get` cannot throw.
      EXPECT_TRUE(std::holds_alternative<std::string>(result)) << c.name << ": " << std::get<Failure>(result).word;
    } else {
      ASSERT_TRUE(std::holds_alternative<Failure>(result)) << c.name;
      EXPECT_TRUE(std::get<Failure>(result).word.starts_with(c.failure))
          << c.name << ": " << std::get<Failure>(result).word;
    }
  }
}

TEST(ResponseCheck, ProofCoversTheDecodedContextNotTheWireText) {
  // The host escaped "/" and "é" on the wire but proved its own escaped text.
  const std::string wire_context = R"(a\/\u00e9)";
  const std::string line = R"({"context":")" + wire_context + R"(","proof":")" +
                           proof_for(wire_context) + R"(","version":2})";
  EXPECT_EQ(std::get<Failure>(check_response(line, kNonce, kToken)).word, "proof mismatch");
  const std::string decoded_proof_line = R"({"context":")" + wire_context + R"(","proof":")" +
                                         proof_for("a/\xc3\xa9") + R"(","version":2})";
  EXPECT_EQ(std::get<std::string>(check_response(decoded_proof_line, kNonce, kToken)), "a/\xc3\xa9");
}

// A host on the other end of a stream: checks the request and answers.
TEST(Exchange, ProvesTheRequestAndVerifiesTheResponse) {
  // The host reads the request with a single read of up to 4096 bytes.
  Pair pair = socket_pair(SOCK_STREAM);
  const QueryRequest request{kToken, "prod\"\x01", 4321, "sess-1"};
  std::string received;
  std::thread host([&] {
    char buffer[4096];
    ssize_t n = read(pair.theirs.get(), buffer, sizeof(buffer));
    received.assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    JsonDocument document;
    Failure failure;
    // `ASSERT` inside the void lambda only leaves the host thread. `exchange` then gets no reply
    // and ends at its deadline.
    ASSERT_TRUE(parse_json(received, document, failure));
    // The host proves its reply over the nonce it received, which binds the response to this
    // request.
    const std::string nonce(*string_member(document, "nonce"));
    const std::string context = "ctx \"quoted\"\n";
    const std::string reply =
        canonical_json(CanonicalObject{{"context", context},
                                       {"proof", proof_for(context, nonce)},
                                       {"version", PROTOCOL_VERSION}}) + "\n";
    ASSERT_EQ(write(pair.theirs.get(), reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
  });
  // The entropy source fills the buffer with 0xab, so the nonce is fixed. It appears in the
  // request as the hex of 32 such bytes, "abab…".
  auto fixed_nonce = [](std::span<uint8_t> bytes) {
    std::fill(bytes.begin(), bytes.end(), uint8_t{0xab});
    return true;
  };
  Result<std::string> context = exchange(pair.ours.get(), request, fixed_nonce, soon());
  host.join();

  ASSERT_TRUE(std::holds_alternative<std::string>(context));
  EXPECT_EQ(std::get<std::string>(context), "ctx \"quoted\"\n");
  const std::string nonce = hex_encode(std::vector<uint8_t>(32, 0xab));
  const std::string proof = hex_encode(hmac_sha256(kToken, request_proof_input(nonce, "prod\"\x01", 4321, "sess-1")));
  // As the expected text shows, the request is canonical JSON. Its members are ordered by name
  // (hostPid, nonce, productId, proof, sessionId, version), there is no whitespace, and it ends
  // with one newline.
  EXPECT_EQ(received, "{\"hostPid\":4321,\"nonce\":\"" + nonce + "\",\"productId\":\"prod\\\"\\u0001\",\"proof\":\"" +
                          proof + "\",\"sessionId\":\"sess-1\",\"version\":2}\n");
}

TEST(Exchange, FailsWithoutEntropyOrASocket) {
  Pair pair = socket_pair(SOCK_STREAM);
  const QueryRequest request{kToken, "p", 1, "s"};
  auto broken = [](std::span<uint8_t>) { return false; };
  // An entropy source that returns false makes `exchange` fail with "random_unavailable".
  EXPECT_EQ(std::get<Failure>(exchange(pair.ours.get(), request, broken, soon())).word, "random_unavailable");

  // A socket file that does not exist fails, though the failure word is not pinned here.
  EXPECT_TRUE(std::holds_alternative<Failure>(query_context("/nonexistent/x.sock", request, system_entropy)));
  // Both paths fail the same way. A 200-byte path is longer than a Unix socket address can hold. A
  // path with a NUL at index 6 cannot be carried in the NUL-terminated address field.
  EXPECT_EQ(std::get<Failure>(query_context(std::string(200, 'a'), request, system_entropy)).word,
            "socket path does not fit");
  EXPECT_EQ(std::get<Failure>(query_context(std::string("/tmp/a\0b", 8), request, system_entropy)).word,
            "socket path does not fit");
}

}  // namespace
}  // namespace korvo::promptlink

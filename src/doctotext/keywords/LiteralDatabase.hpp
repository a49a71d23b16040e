#pragma once
// The fast keyword engine: Vectorscan's literal matcher, compiled once for a
// keyword list and scanned in streaming mode, so that a text may arrive in pieces
// and matches across their boundaries are found. The same scan looks for the
// characters a reader does not see (Ignorables.hpp), so that a text without them,
// nearly every text, costs no pass of its own. A piece of many MiB is scanned in
// parts on several cores (one core runs at about 1 GB/s). Absent when the library was
// built without Vectorscan or the processor cannot run it; the caller then uses
// its own automaton.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct hs_database;  // Vectorscan's

namespace dlp::doctotext {

class LiteralDatabase {
  public:
    // The database of the first `active` keywords (none empty), or null.
    static std::unique_ptr<const LiteralDatabase> Compile(const std::vector<std::string>& keywords,
                                                          size_t active);
    // The compiled database as bytes, for a process of this machine that scans the same
    // keywords; empty when Vectorscan cannot give them.
    std::string Serialize() const;
    // The database those bytes hold, as Compile made it of the same keywords (which the caller
    // has made sure of), or null when they are not a database that this Vectorscan and
    // processor can run.
    static std::unique_ptr<const LiteralDatabase> Deserialize(
        std::string_view bytes, const std::vector<std::string>& keywords, size_t active);
    ~LiteralDatabase();
    LiteralDatabase(const LiteralDatabase&) = delete;
    LiteralDatabase& operator=(const LiteralDatabase&) = delete;

  private:
    friend class LiteralStream;
    LiteralDatabase() = default;
    // The database of a compiled or deserialised Vectorscan database, which it then owns.
    static std::unique_ptr<const LiteralDatabase> Adopt(hs_database* db, size_t longest);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One text scanned against a database, piece by piece.
class LiteralStream {
  public:
    explicit LiteralStream(const LiteralDatabase& db);
    ~LiteralStream();
    LiteralStream(const LiteralStream&) = delete;
    LiteralStream& operator=(const LiteralStream&) = delete;

    // Lowers best to the smallest keyword index the text holds so far; stops
    // scanning for good once it is 0. False when the piece holds an ignorable
    // character: the stream is then as it was before the piece (best may be lower),
    // for the piece without them to be fed instead.
    bool Feed(std::string_view piece, uint32_t& best);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace dlp::doctotext

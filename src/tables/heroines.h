#pragma once
// The heroines as one table (resources/Tables/Heroines.tsv): her number, the word her resources
// are named by, her name as the stories write it, her figure's and her lines' resources, and the
// colour of her voice. Every screen that needs one of these reads it here.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Heroine {
    /// 1 to 3: the number the saved record, the play session and the other tables use.
    int number = 0;
    /// "rupina": the word of her resource paths and of the tables keyed by heroine.
    std::string id;
    /// "るぴな": her name as the stories' speaker lines write it.
    std::string name;
    /// "Art/Chara/rupina": the folder of her figure's parts (and her portrait).
    std::string figure;
    /// "Lines/rupina": her lines in the play (".tsv" added).
    std::string lines;
    /// The sound mixer snapshot her voice plays through, its volume and its low-pass cutoff in Hz
    /// (0 = none).
    std::string voiceSnapshot;
    float voiceVolume = 1;
    float voiceCutoff = 0;

    /// Her portrait picture.
    std::string Portrait() const { return figure + "/portrait"; }
};

class HeroineTable {
  public:
    static constexpr const char* PATH = "Tables/Heroines.tsv";
    static constexpr std::string_view HEADER =
        "number\tid\tname\tfigure\tlines\tvoiceSnapshot\tvoiceVolume\tvoiceCutoff";

    /// The strict reader: the header line, then one line per heroine numbered 1, 2, 3 in order,
    /// each field present and well formed, ids and names unique; empty lines and lines beginning
    /// with '#' are skipped. Nothing, with "file:line: what" in `error`, for anything else.
    static std::optional<HeroineTable> Parse(std::string_view text, const std::string& file,
                                             std::string* error);
    /// The shipped table as the running game read it (once per game; logged and empty when it
    /// cannot be read).
    static const HeroineTable& Shipped();

    /// The heroine of that number, or nullptr.
    const Heroine* Find(int number) const;
    /// The heroine of that id ("rupina"), or nullptr.
    const Heroine* FindById(std::string_view id) const;
    const std::vector<Heroine>& all() const { return heroines_; }

  private:
    std::vector<Heroine> heroines_;
};

/// Shorthands on the shipped table: the id, figure folder or lines of heroine `number`, "" for a
/// number that is not a heroine's.
std::string HeroineId(int number);
std::string HeroineFigureFolder(int number);
std::string HeroineLines(int number);

// Build-time generator of the list stores' constant lists: turns ListTables.txt into the C++ arrays
// behind ListTables.h. Numbers are copied as written (after checking that each is a finite decimal), so
// the compiled lists hold exactly the values of the source file.
// It refuses (exit status 1, "file:line: what" on standard error) any malformed line, so a typo in the
// table stops the build instead of shipping a wrong list, and an output it cannot write.
//
// Usage: twv_list_table_gen <ListTables.txt> <output.cpp>

#include "patch/store/ListTables.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// One store as read, with each box's values kept as their source text. filled marks the boxes a
// line has given; unfilled boxes are written out as empty.
struct Store
{
    std::string path;
    std::array<std::vector<std::string>, RNBO::listStoreBoxCount> boxes;
    std::array<bool, RNBO::listStoreBoxCount> filled{};
};

// main replaces this with the input path, so error messages name the file actually read.
std::string sourceName = "ListTables.txt";

// Throws. main catches it, prints the message and exits with status 1.
[[noreturn]] void fail (const std::string& message)
{
    throw std::runtime_error (message);
}

[[noreturn]] void fail (int line, const std::string& what)
{
    fail (sourceName + ':' + std::to_string (line) + ": " + what);
}

std::string trim (const std::string& s)
{
    // Strips spaces, tabs and carriage returns at both ends; an all-blank string becomes empty.
    const auto b = s.find_first_not_of (" \t\r");
    if (b == std::string::npos)
        return {};
    return s.substr (b, s.find_last_not_of (" \t\r") - b + 1);
}

std::vector<std::string> split (const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::stringstream in (s);
    // Each part is trimmed. A trailing separator adds no empty part, but "a,,b" keeps an empty
    // middle part, which number then rejects.
    for (std::string part; std::getline (in, part, sep);)
        parts.push_back (trim (part));
    return parts;
}

std::string number (int line, const std::string& text)
{
    char* end = nullptr;
    const double v = std::strtod (text.c_str(), &end);
    // Rejects empty text, characters after the number, infinities, and any hex, exponent, inf or
    // nan spelling caught by those letters. So "1e3" and "0x10" fail even though strtod reads
    // them, while "-0.5" passes. The text itself is returned, so the output keeps its exact
    // digits.
    if (text.empty() || *end != '\0' || !std::isfinite (v) ||
        text.find_first_of ("xXeEnN") != std::string::npos)
        fail (line, "not a plain decimal number: '" + text + "'");
    return text;
}

// A box's selection index is its position in listStoreBoxNames; an unknown name stops the build.
int boxIndex (int line, const std::string& name)
{
    for (std::size_t k = 0; k < RNBO::listStoreBoxCount; ++k)
        if (name == RNBO::listStoreBoxNames[k])
            return static_cast<int> (k);
    fail (line, "unknown box '" + name + "'");
}

class Reader
{
public:
    Store& store (const std::string& path)
    {
        // A store is created on its first mention. index records its position, so the output
        // follows source order.
        auto it = index.find (path);
        if (it != index.end())
            return stores[it->second];
        index[path] = stores.size();
        stores.push_back ({path, {}, {}});
        return stores.back();
    }

    void fill (int line, Store& s, int box, std::vector<std::string> values)
    {
        // A box may be filled only once per store, whether by a plain line or by a matrix.
        if (s.filled[static_cast<std::size_t> (box)])
            fail (line, "box filled twice");
        s.filled[static_cast<std::size_t> (box)] = true;
        s.boxes[static_cast<std::size_t> (box)] = std::move (values);
    }

    void read (std::istream& in)
    {
        std::string text;
        int line = 0;
        while (std::getline (in, text))
        {
            ++line;
            text = trim (text);
            // Blank lines and lines starting with '#' are skipped.
            if (text.empty() || text[0] == '#')
                continue;
            const auto colon = text.find (':');
            if (colon == std::string::npos)
                fail (line, "expected '<store> <box>: values' or 'matrix <store>: boxes'");
            // The head before the first colon must be two words: "matrix <store>" starts a matrix
            // block, and anything else is read as "<store> <box>".
            const auto head = split (text.substr (0, colon), ' ');
            const auto rest = text.substr (colon + 1);
            if (head.size() == 2 && head[0] == "matrix")
                readMatrix (in, line, store (head[1]), split (rest, ','));
            else if (head.size() == 2)
            {
                std::vector<std::string> values;
                for (const auto& v : split (rest, ','))
                    values.push_back (number (line, v));
                fill (line, store (head[0]), boxIndex (line, head[1]), std::move (values));
            }
            else
                fail (line, "expected '<store> <box>:'");
        }
    }

    // Rows "input: g0 / g1, ..." for inputs 0..7, then "end". Each box gets the triples
    // (input, 0, g0) for inputs 0..7 followed by (input, 1, g1) for inputs 0..7.
    void readMatrix (std::istream& in, int& line, Store& s, const std::vector<std::string>& boxes)
    {
        // gains[b][input] holds box b's two gain texts for that input: g0 for output 0 and g1 for
        // output 1.
        std::vector<std::array<std::array<std::string, 2>, 8>> gains (boxes.size());
        std::string text;
        for (int input = 0; input < 8; ++input)
        {
            if (!std::getline (in, text))
                fail (line, "matrix ends early");
            ++line;
            const auto colon = text.find (':');
            // Rows must come in the order 0 to 7, each labelled exactly with its input number.
            if (colon == std::string::npos || trim (text.substr (0, colon)) != std::to_string (input))
                fail (line, "expected the row of input " + std::to_string (input));
            const auto cells = split (text.substr (colon + 1), ',');
            // Each row must have one cell per box named on the matrix line.
            if (cells.size() != boxes.size())
                fail (line, "row has " + std::to_string (cells.size()) + " cells for " +
                                std::to_string (boxes.size()) + " boxes");
            for (std::size_t b = 0; b < cells.size(); ++b)
            {
                const auto pair = split (cells[b], '/');
                if (pair.size() != 2)
                    fail (line, "cell '" + cells[b] + "' is not 'g0 / g1'");
                gains[b][static_cast<std::size_t> (input)] = {number (line, pair[0]), number (line, pair[1])};
            }
        }
        // line + 1 names the line that should hold "end", since line has not yet been advanced.
        if (!std::getline (in, text) || trim (text) != "end")
            fail (line + 1, "expected 'end' after the row of input 7");
        ++line;
        // Example: for one box whose input-3 cell reads "0.5 / 0.25", the list gets 3, 0, 0.5 as
        // triple 3 and 3, 1, 0.25 as triple 11, with 48 values in all.
        for (std::size_t b = 0; b < boxes.size(); ++b)
        {
            std::vector<std::string> values;
            for (int output = 0; output < 2; ++output)
                for (int input = 0; input < 8; ++input)
                {
                    values.push_back (std::to_string (input));
                    values.push_back (std::to_string (output));
                    values.push_back (
                        gains[b][static_cast<std::size_t> (input)][static_cast<std::size_t> (output)]);
                }
            fill (line, s, boxIndex (line, boxes[b]), std::move (values));
        }
    }

    void write (std::ostream& out) const
    {
        out << "// Generated by ListTableGen from ListTables.txt: edit that file, not this one.\n"
               "#include \"patch/store/ListTables.h\"\n\nnamespace RNBO\n{\nnamespace\n{\n";
        for (std::size_t s = 0; s < stores.size(); ++s)
            for (std::size_t b = 0; b < RNBO::listStoreBoxCount; ++b)
                if (stores[s].filled[b])
                {
                    // Each filled box becomes an array named by store and box position: list_2_4
                    // is box 4 of the third store.
                    out << "constexpr double list_" << s << '_' << b << "[] = {";
                    const auto& values = stores[s].boxes[b];
                    for (std::size_t i = 0; i < values.size(); ++i)
                        out << (i == 0 ? "" : ", ") << values[i];
                    out << "};\n";
                }
        // The table has one entry per store in source order. Each box points at its array and
        // count, or is {} when unfilled.
        out << "\nconstexpr StoreTable tables[] = {\n";
        for (std::size_t s = 0; s < stores.size(); ++s)
        {
            out << "    {\"" << stores[s].path << "\", {{";
            for (std::size_t b = 0; b < RNBO::listStoreBoxCount; ++b)
            {
                out << (b == 0 ? "" : ", ");
                if (stores[s].filled[b])
                    out << "{list_" << s << '_' << b << ", " << stores[s].boxes[b].size() << "}";
                else
                    out << "{}";
            }
            out << "}}},\n";
        }
        // findStoreTable is emitted as a linear search over the tables, comparing paths.
        out << "};\n} // namespace\n\n"
               "std::span<const StoreTable> storeTables() noexcept { return tables; }\n\n"
               "const StoreTable* findStoreTable (std::string_view path) noexcept\n{\n"
               "    for (const auto& t : tables)\n"
               "        if (path == t.path)\n"
               "            return &t;\n"
               "    return nullptr;\n}\n\n} // namespace RNBO\n";
    }

private:
    std::vector<Store> stores;
    std::map<std::string, std::size_t> index;
};

} // namespace

int main (int argc, char** argv)
{
    // A wrong argument count exits with status 2, distinct from status 1 for a table or I/O error.
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <ListTables.txt> <output.cpp>\n", argv[0]);
        return 2;
    }
    try
    {
        sourceName = argv[1];
        std::ifstream in (argv[1]);
        if (!in)
            fail ("cannot read " + sourceName);
        Reader reader;
        reader.read (in);
        std::ofstream out (argv[2]);
        reader.write (out);
        // Closing before the check makes a failed flush show in the stream state. An output that
        // could not be opened also leaves the stream failed.
        out.close();
        if (!out)
            fail (std::string ("cannot write ") + argv[2]);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "twv_list_table_gen: error: %s\n", e.what());
        return 1;
    }
}

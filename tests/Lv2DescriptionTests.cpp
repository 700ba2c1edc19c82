/*
 * Reads every .ttl file of the built LV2 bundle as text and splits it into Turtle statements,
 * using a small reader that tracks quoted strings and [ ] nesting. Each statement typed as
 * lv2:Parameter is stored under its rdfs:label. Its bounds and default come from the statement's
 * outer text, and its scale points come from the nested blocks that carry rdf:value. Each test
 * then looks up the processor's parameters by name in that map and checks ranges, labels, choice
 * indices, and whether bounds and defaults match the parameter's own floats exactly.
 */
#include "EngineFixture.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <vector>

/*  A host that offers an LV2 parameter's labels sends the value given in the
    bundle's description, in the parameter's own range (lv2:minimum to
    lv2:maximum). These read the description of the BUILT bundle as text and
    hold every label against the plug-in's own parameters. */

namespace
{
    struct ScalePoint
    {
        juce::String label;
        // The value is in the parameter's plain units, as written in the description, not
        // normalised.
        double value = 0.0;
    };

    struct DescribedParameter
    {
        juce::String name;
        double minimum = 0.0, maximum = 0.0, defaultValue = 0.0;
        // A missing object parses as 0.0, so these flags are what tell an absent bound or default
        // from a real zero.
        bool hasRange = false, hasDefault = false;
        // Filled in block order, and stays empty for a parameter without scale points.
        std::vector<ScalePoint> scalePoints;
    };

    /** Turtle, as far as parameter statements go: strings, [ ] nesting and
        statements ending in a full stop outside both. */
    class TurtleReader
    {
    public:
        explicit TurtleReader (const juce::String& textToRead) : text (textToRead) {}

        /** Splits the text into its statements. */
        juce::StringArray statements() const
        {
            juce::StringArray result;
            auto depth = 0;
            auto inString = false;
            auto start = 0;

            for (int i = 0; i < text.length(); ++i)
            {
                const auto c = text[i];

                if (inString)
                {
                    // A backslash skips the next character, so an escaped quote does not end the
                    // string.
                    if (c == '\\')
                        ++i;
                    else if (c == '"')
                        inString = false;
                }
                else if (c == '"')
                    inString = true;
                else if (c == '#' && (i == 0 || text[i - 1] == '\n'))
                    i = juce::jmax (i, text.indexOfChar (i, '\n'));
                else if (c == '[')
                    ++depth;
                else if (c == ']')
                    --depth;
                else if (c == '.' && depth == 0 && (i + 1 == text.length() || juce::CharacterFunctions::isWhitespace (text[i + 1])))
                {
                    // The full stop itself is left out. Any text after the last full stop is never
                    // added.
                    result.add (text.substring (start, i).trim());
                    start = i + 1;
                }
            }

            return result;
        }

        /** The statement with every [ ... ] block cut out, and the blocks. */
        static std::pair<juce::String, juce::StringArray> splitBlocks (const juce::String& statement)
        {
            juce::String outer;
            juce::StringArray blocks;
            auto depth = 0;
            auto inString = false;
            auto blockStart = 0;

            for (int i = 0; i < statement.length(); ++i)
            {
                const auto c = statement[i];

                if (inString)
                {
                    if (c == '"')
                        inString = false;
                }
                else if (c == '"')
                    inString = true;
                else if (c == '[' && depth++ == 0)
                    blockStart = i + 1;
                else if (c == ']' && --depth == 0)
                {
                    blocks.add (statement.substring (blockStart, i));
                    // Skipping the append keeps the closing ']' out of outer; the opening '[' is
                    // already excluded because depth is 1 by then. For example, "a [ b ] c" gives
                    // outer "a  c" and blocks { " b " }.
                    continue;
                }

                if (depth == 0)
                    outer += juce::String::charToString (c);
            }

            return { outer, blocks };
        }

        /** The object of `predicate` in a predicate-object list, or empty. */
        static juce::String objectOf (const juce::String& list, const juce::String& predicate)
        {
            auto from = 0;

            while ((from = list.indexOf (from, predicate)) >= 0)
            {
                // A match must begin the list or follow whitespace or ';', and must be followed by
                // whitespace. A hit that is part of a longer token is passed over and the search
                // resumes after it.
                const auto before = from == 0 ? (juce::juce_wchar) ' ' : list[from - 1];
                from += predicate.length();

                if (! juce::CharacterFunctions::isWhitespace (before) && before != ';')
                    continue;

                if (! juce::CharacterFunctions::isWhitespace (list[from]))
                    continue;

                const auto rest = list.substring (from).trimStart();

                // A quoted object is returned without its quotes.
                if (rest.startsWithChar ('"'))
                    return rest.substring (1, rest.indexOfChar (1, '"'));

                // An unquoted object ends at ';' or ','. For example, "lv2:minimum 0 ; lv2:maximum
                // 1" gives "0" for lv2:minimum.
                return rest.upToFirstOccurrenceOf (";", false, false)
                           .upToFirstOccurrenceOf (",", false, false).trim();
            }

            return {};
        }

    private:
        juce::String text;
    };

    std::filesystem::path bundleFolder()
    {
        return std::filesystem::weakly_canonical (std::filesystem::path (VARNOCK_LV2_FOLDER) / "Varnock.lv2");
    }

    /** Every lv2:Parameter in the bundle's .ttl files, by its label. */
    std::map<juce::String, DescribedParameter> describedParameters()
    {
        std::map<juce::String, DescribedParameter> result;

        // The search is not recursive, so only .ttl files directly in the bundle folder are read.
        for (const auto& file : juce::File (bundleFolder().string()).findChildFiles (juce::File::findFiles, false, "*.ttl"))
        {
            for (const auto& statement : TurtleReader (file.loadFileAsString()).statements())
            {
                const auto [outer, blocks] = TurtleReader::splitBlocks (statement);

                // Only the outer text is checked, so a type written inside a bracket block does
                // not count.
                if (! outer.contains ("a lv2:Parameter"))
                    continue;

                DescribedParameter parameter;
                parameter.name = TurtleReader::objectOf (outer, "rdfs:label");

                const auto minimum = TurtleReader::objectOf (outer, "lv2:minimum");
                const auto maximum = TurtleReader::objectOf (outer, "lv2:maximum");
                // Both bounds must be present for the range to count as given.
                parameter.hasRange = minimum.isNotEmpty() && maximum.isNotEmpty();
                parameter.minimum = minimum.getDoubleValue();
                parameter.maximum = maximum.getDoubleValue();

                const auto defaultValue = TurtleReader::objectOf (outer, "lv2:default");
                parameter.hasDefault = defaultValue.isNotEmpty();
                parameter.defaultValue = defaultValue.getDoubleValue();

                for (const auto& block : blocks)
                {
                    // Blocks without rdf:value are ignored; a block without rdfs:label still adds
                    // a point, with an empty label.
                    if (const auto value = TurtleReader::objectOf (block, "rdf:value"); value.isNotEmpty())
                        parameter.scalePoints.push_back ({ TurtleReader::objectOf (block, "rdfs:label"), value.getDoubleValue() });
                }

                // The map is keyed by label, so a later statement with the same label replaces the
                // earlier one.
                result[parameter.name] = parameter;
            }
        }

        return result;
    }
}

TEST_F (EngineTest, Lv2ScalePointsSitAtTheValuesTheParameterShowsTheirLabelsFor)
{
    // Checking the folder first makes an unbuilt bundle fail once, showing its path, rather than
    // as every parameter missing.
    ASSERT_TRUE (std::filesystem::is_directory (bundleFolder())) << bundleFolder();

    const auto described = describedParameters();
    const auto processor = makeProcessor();

    for (auto* base : processor->getParameters())
    {
        // The range checks need the ranged type, so every parameter must be one.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
        ASSERT_NE (parameter, nullptr);

        const auto name = parameter->getName (1024);
        SCOPED_TRACE (name);

        const auto found = described.find (name);
        ASSERT_NE (found, described.end()) << "not in the bundle's description";
        const auto& description = found->second;

        ASSERT_TRUE (description.hasRange);
        const auto& range = parameter->getNormalisableRange();
        // The tolerance is relative, plus 1e-9 so that a bound of 0 still allows rounding. For
        // example, start 0 gives a tolerance of 1e-9, and start 100 gives about 1e-3.
        EXPECT_NEAR (description.minimum, range.start, 1.0e-5 * std::abs (range.start) + 1.0e-9);
        EXPECT_NEAR (description.maximum, range.end, 1.0e-5 * std::abs (range.end) + 1.0e-9);

        // A host shows a discrete parameter with few steps by its labels, so
        // every one of its steps must have one.
        if (parameter->isDiscrete() && parameter->getNumSteps() < 1000)
        {
            // For example, a choice of three options reports 3 steps and so needs exactly 3 scale
            // points.
            EXPECT_EQ ((int) description.scalePoints.size(), parameter->getNumSteps());
        }

        for (const auto& point : description.scalePoints)
        {
            SCOPED_TRACE ("\"" + point.label + "\" at " + juce::String (point.value));

            EXPECT_GE (point.value, description.minimum);
            EXPECT_LE (point.value, description.maximum);

            // The value is narrowed to float, as a host would, then normalised and printed. The
            // printed text must equal the label the host showed.
            const auto plain = (float) point.value;
            EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (plain), 1024), point.label)
                << "a host that picks this label sets " << plain;
        }
    }
}

TEST_F (EngineTest, Lv2ChoiceLabelsSitAtTheirIndices)
{
    const auto described = describedParameters();

    struct Case { const char* parameter; juce::StringArray labels; };
    const Case cases[] = {
        { "Plugin Function",      { "SELECT A FUNCTION", "MIC CHANNEL", "OUTPUT CHANNEL" } },
        { "Push To Talk Sources", { "MOUSE (DEFAULT)", "KEYBOARD", "MIDI CONTROLLER" } },
        { "Talk Section",         { "Off", "On" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameter);
        const auto found = described.find (c.parameter);
        ASSERT_NE (found, described.end());

        // Keying by label collapses duplicate labels, so the size check below catches duplicates
        // as well as missing or extra points.
        std::map<juce::String, double> valueOfLabel;

        for (const auto& point : found->second.scalePoints)
            valueOfLabel[point.label] = point.value;

        ASSERT_EQ (valueOfLabel.size(), (size_t) c.labels.size());

        for (int index = 0; index < c.labels.size(); ++index)
        {
            ASSERT_EQ (valueOfLabel.count (c.labels[index]), 1u) << c.labels[index];
            // For example, "KEYBOARD" must sit at 1.0 and "On" at 1.0.
            EXPECT_EQ (valueOfLabel[c.labels[index]], (double) index) << c.labels[index];
        }
    }
}

/*  A host reads the bounds and the default of the description as floats and
    sends values between them in the parameter's units. JUCE writes them with
    six significant digits, so the top of the widest integers, 2147483647,
    came out as 2.14748e+09: a host read 2147480000 and could never set the
    top. Each must read back as the very float the parameter has. */
TEST_F (EngineTest, Lv2BoundsAndDefaultsReadBackAsTheParametersOwn)
{
    const auto described = describedParameters();
    const auto processor = makeProcessor();

    for (auto* base : processor->getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (parameter->getName (1024));

        const auto found = described.find (parameter->getName (1024));
        ASSERT_NE (found, described.end());
        ASSERT_TRUE (found->second.hasRange && found->second.hasDefault);

        const auto& range = parameter->getNormalisableRange();
        // The comparison is exact: the description's value narrowed to float must be the very
        // bound the range holds.
        EXPECT_EQ ((float) found->second.minimum, range.start);
        EXPECT_EQ ((float) found->second.maximum, range.end);
        // getDefaultValue is normalised, so it is mapped back to plain units before comparing.
        EXPECT_EQ ((float) found->second.defaultValue, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    }
}

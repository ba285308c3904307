#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace fvtest {

/// Tables of cases print their case names, not their bytes. GoogleTest finds
/// this through the case type's namespace: write `using fvtest::PrintTo;` in
/// the (anonymous) namespace that declares the case structs.
template <typename Case>
    requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

/// Turns a case's name into a test-name suffix: letters and digits stay, every
/// other run of characters becomes one "_", so ctest's names are stable from
/// build to build and say which case broke.
inline std::string testNameOf(const std::string& text, std::size_t index)
{
    std::string out;
    bool gap = false;
    for (unsigned char c : text) {
        if (std::isalnum(c) && c < 0x80) {
            if (gap && !out.empty())
                out += '_';
            out += static_cast<char>(c);
            gap = false;
        } else {
            gap = true;
        }
    }
    if (out.empty())
        out = "case_" + std::to_string(index);
    return out;
}

namespace detail {

template <typename T>
concept HasName = requires(const T& c) { c.name; };

template <typename T>
concept TextLike = std::is_convertible_v<const T&, std::string_view> || std::is_same_v<T, QString>
    || std::is_same_v<T, QByteArray> || std::is_same_v<T, QLatin1String>;

template <typename T>
struct IsTuple : std::false_type {};
template <typename... Ts>
struct IsTuple<std::tuple<Ts...>> : std::true_type {};
template <typename A, typename B>
struct IsTuple<std::pair<A, B>> : std::true_type {};

template <typename T>
concept Nameable = HasName<T> || TextLike<T> || std::is_arithmetic_v<T> || IsTuple<T>::value
    || std::is_same_v<T, QVariant>;

// A value of a table that is about types: the type's name and the value, a
// list by its elements.
inline std::string variantText(const QVariant& value)
{
    if (!value.isValid())
        return "none";
    if (value.typeId() == QMetaType::QVariantList) {
        std::string out = "list";
        for (const QVariant& element : value.toList())
            out += "_" + element.toString().toStdString();
        return out;
    }
    return std::string(value.typeName()) + "_" + value.toString().toStdString();
}

template <typename T>
std::string textOf(const T& value)
{
    if constexpr (std::is_same_v<T, QString>)
        return value.toStdString();
    else if constexpr (std::is_same_v<T, QByteArray>)
        return value.toStdString();
    else if constexpr (std::is_same_v<T, QLatin1String>)
        return std::string(value.data(), std::size_t(value.size()));
    else if constexpr (std::is_pointer_v<T>)
        return value ? std::string(value) : std::string("none");
    else if constexpr (std::is_convertible_v<const T&, std::string_view>)
        return std::string(std::string_view(value));
    else {
        std::ostringstream text;
        text << value;
        return text.str();
    }
}

// Signs and points would vanish in the cleaned name and make -1 and 1 or 0.5
// and 5 the same test, so they become words.
template <typename T>
std::string numberOf(T value)
{
    if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else {
        std::ostringstream text;
        if constexpr (std::is_floating_point_v<T>)
            text.precision(15);
        text << +value;
        std::string out;
        for (char c : text.str()) {
            if (c == '-')
                out += "minus_";
            else if (c == '.')
                out += "_point_";
            else if (c == '+')
                out += "plus_";
            else
                out += c;
        }
        return out;
    }
}

template <Nameable T>
std::string caseText(const T& param);

template <typename Tuple, std::size_t... I>
std::string tupleText(const Tuple& t, std::index_sequence<I...>)
{
    std::string out;
    ((out += (I == 0 ? "" : "_") + caseText(std::get<I>(t))), ...);
    return out;
}

template <Nameable T>
std::string caseText(const T& param)
{
    if constexpr (HasName<T>)
        return textOf(param.name);
    else if constexpr (std::is_same_v<T, QVariant>)
        return variantText(param);
    else if constexpr (TextLike<T>) {
        const std::string text = textOf(param);
        return text.empty() ? std::string("empty") : text;
    } else if constexpr (std::is_arithmetic_v<T>)
        return numberOf(param);
    else
        return tupleText(param, std::make_index_sequence<std::tuple_size_v<T>>{});
}

// ctest replaces a name of digits alone by the printed value, which for
// anything but a number is bytes or a pointer.
inline std::string finished(std::string name, bool isInteger)
{
    if (!isInteger && std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); }))
        name = "case_" + name;
    return name;
}

// A long text (a whole answer, a page) names its case by its beginning and
// its length.
inline std::string shortened(const std::string& text)
{
    constexpr std::size_t kLongest = 40;
    if (text.size() <= kLongest)
        return text;
    return text.substr(0, 24) + "_" + std::to_string(text.size()) + "_bytes";
}

} // namespace detail

/// The name generator for every `INSTANTIATE_TEST_SUITE_P`:
/// `INSTANTIATE_TEST_SUITE_P(X, Y, ValuesIn(kCases), fvtest::CaseName{})`. A case
/// is named by its `name` member; plain numbers, texts and tuples of them by
/// their values. A case type that is none of these does not compile here: give
/// it a `name`. Names must be unique within the table (GoogleTest refuses
/// duplicates at start).
struct CaseName {
    template <typename ParamInfo>
    std::string operator()(const ParamInfo& info) const
    {
        using Param = std::decay_t<decltype(info.param)>;
        std::string text = detail::caseText(info.param);
        if constexpr (!detail::HasName<Param>)
            text = detail::shortened(text);
        return detail::finished(testNameOf(text, info.index), std::is_integral_v<Param>);
    }
};

/// A text whose blanks and signs are what the case is about ("-3", " 7",
/// "a\\b"), spelled out so that no two such texts give the same name:
/// `nameFrom(info, fvtest::spelled(info.param.text))`.
inline std::string spelledText(std::string_view text)
{
    static const std::pair<char, const char*> kWords[] = {
        {' ', "blank"}, {'\t', "tab"}, {'\n', "lf"}, {'\r', "cr"}, {'-', "minus"}, {'+', "plus"}, {'.', "dot"},
        {',', "comma"}, {'/', "slash"}, {'\\', "backslash"}, {';', "semicolon"}, {':', "colon"}, {'|', "bar"},
        {'~', "tilde"}, {'_', "underscore"}, {'=', "equals"}, {'&', "amp"}, {'%', "percent"}, {'#', "hash"},
        {'?', "question"}, {'*', "star"}, {'<', "lt"}, {'>', "gt"}, {'"', "quote"}, {'\'', "apostrophe"},
        {'(', "open"}, {')', "close"}, {'[', "bopen"}, {']', "bclose"}, {'{', "copen"}, {'}', "cclose"},
        {'@', "at"}, {'$', "dollar"}, {'!', "bang"}};
    if (text.empty())
        return "empty";
    std::string out;
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80 && std::isalnum(c)) {
            if (!inWord && !out.empty())
                out += '_';
            out += static_cast<char>(c);
            inWord = true;
            continue;
        }
        std::string word;
        for (const auto& [sign, name] : kWords)
            if (c == static_cast<unsigned char>(sign))
                word = name;
        if (word.empty()) {
            std::ostringstream hex;
            hex << "x" << std::hex << int(c);
            word = hex.str();
        }
        out += (out.empty() ? "" : "_") + word;
        inWord = false;
    }
    return out;
}

template <typename Text>
std::string spelled(const Text& text)
{
    return spelledText(detail::textOf(text));
}

/// For a table whose case type has no `name`: names the case by the values that
/// tell it apart, `[](const auto& info) { return fvtest::nameFrom(info, info.param.code, info.param.level); }`.
template <typename ParamInfo, typename... Parts>
std::string nameFrom(const ParamInfo& info, const Parts&... parts)
{
    std::string text;
    ((text += (text.empty() ? "" : "_") + detail::shortened(detail::caseText(parts))), ...);
    return detail::finished(testNameOf(text, info.index), false);
}

} // namespace fvtest

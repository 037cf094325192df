/*
 * Compiles a JSON filter into a tree of nodes and tests records against it. Compiler checks the
 * filter and builds the tree, bringing operands to the kind of their field; foldAbsentFields and
 * reduce then shorten it, and collectFields numbers the top-level fields it still reads.
 * Where::matches walks the tree for one record, taking values from columns where it can and from
 * the full record otherwise. Both sources go through ValueView, so one set of comparisons serves
 * them and must give the same answer for either.
 */
#include "query/query.h"

#include "base/api_error.h"
#include "base/iso_time.h"
#include "query/numeric_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace mivora::server {

namespace {

// The outermost object has depth 0 and each "$and", "$or" or "$nor" adds one, so depth 24 is
// accepted and 25 refused. This also bounds the recursion of the functions that walk the tree.
constexpr int kMaxWhereDepth = 24;
// Objects and field entries both count: {"a":1,"b":2} uses three, one for the object and two for
// its fields.
constexpr int kMaxWhereNodes = 500;

bool isDateKind(const FieldRule* rule)
{
    return rule && (rule->kind == Kind::DateTime || rule->kind == Kind::OptionalDateTime);
}

} // namespace

// ---- where ----------------------------------------------------------------------------------------------

struct Where::Budget {
    // Handed to the text patterns as well, so that time spent inside one long match is held to the
    // same budget as the walk over the records.
    SearchBudget budget;

    // Once per record: the clock is read for every row a search visits.
    void tick() const { budget.check(); }
};

namespace where_detail {

enum class Op { Eq, Ne, Gt, Gte, Lt, Lte, In, Nin, Exists, Regex };

// The operator decides which member is read: operands for In and Nin, exists for Exists, pattern
// for Regex, and operand for the others. Regex also keeps its source text in operand until the
// pattern is compiled.
struct Condition {
    Op op = Op::Eq;
    Json operand;
    std::vector<Json> operands;
    bool exists = true;
    std::shared_ptr<TextPattern> pattern;
};

} // namespace where_detail

using where_detail::Condition;
using where_detail::Op;

// A Field node holds when all its conditions hold, and a group combines its children. All and None
// are fixed answers, which foldAbsentFields and reduce put in place of parts that no longer depend
// on the record.
struct Where::Node {
    enum class Type { All, None, And, Or, Nor, Field };
    Type type = Type::All;
    std::vector<Node> children;
    std::string path;
    std::optional<std::size_t> position;
    // Stays -1 for a dotted path, which is then read from the full record.
    int column = -1; // index into Where::fields() for top-level fields
    const FieldRule* rule = nullptr;
    std::vector<Condition> conditions;
};

namespace {

struct Compiler {
    const ModelSchema& schema;
    int nodes = 0;

    // The comparisons do not convert between types, so the text "12" would not equal a stored 12;
    // here it becomes the number when the field is numeric. An operand that cannot be converted is
    // kept as it is. A dotted path has no rule, so its operands are not converted.
    Json normalizeOperand(const FieldRule* rule, const Json& value) const
    {
        if (!rule)
            return value;
        switch (rule->kind) {
        case Kind::Integer:
        case Kind::Real:
            if (value.is_string()) {
                double number = 0;
                if (isNumericText(value.get<std::string>(), number)) {
                    // Below 9.0e15 a double holds whole numbers exactly, so the cast loses
                    // nothing: "7.0" becomes the integer 7. Larger or fractional values stay real.
                    if (std::floor(number) == number && std::fabs(number) < 9.0e15)
                        return Json(static_cast<std::int64_t>(number));
                    return Json(number);
                }
            }
            return value;
        case Kind::Flag:
            if (value.is_string()) {
                const auto& text = value.get_ref<const std::string&>();
                if (text == "true")
                    return Json(true);
                if (text == "false")
                    return Json(false);
            }
            return value;
        case Kind::DateTime:
        case Kind::OptionalDateTime:
            // A plain day is left alone, because comparedText must still recognise it to compare
            // by calendar day instead of by exact time.
            if (value.is_string() && !isDayText(value.get_ref<const std::string&>())) {
                if (auto normalized = normalizeDateTime(value.get_ref<const std::string&>()))
                    return Json(*normalized);
            }
            return value;
        case Kind::Text:
        case Kind::OptionalText:
        case Kind::Reference:
        case Kind::OptionalReference:
            if (value.is_number())
                return Json(dumpJson(value));
            return value;
        default:
            return value;
        }
    }

    Condition plain(Op op, const FieldRule* rule, const Json& value) const
    {
        Condition c;
        c.op = op;
        c.operand = normalizeOperand(rule, value);
        return c;
    }

    // Builds one Field node from a field's name and its condition. Several operators in one object
    // must all hold, so {"$gte":1,"$lt":5} gives two conditions on the same node.
    Where::Node field(const std::string& path, const Json& value)
    {
        requireFieldPath(path);
        requireVisibleField(schema.model(), path, "Searched");
        Where::Node node;
        node.type = Where::Node::Type::Field;
        node.path = path;
        // The rule and the position belong to top-level names. For a dotted path both stay empty,
        // which turns off operand conversion and the date handling tied to the field's kind.
        if (path.find('.') == std::string::npos) {
            node.rule = schema.field(path);
            node.position = schema.position(path);
        }
        // The first key alone decides. An object that starts with another key, or an empty one, is
        // a value to be compared whole; once the first key is an operator, a later key without "$"
        // is refused.
        const bool operators = value.is_object() && !value.empty() && value.begin().key().front() == '$';
        if (!operators) {
            node.conditions.push_back(plain(Op::Eq, node.rule, value));
            return node;
        }
        // Kept until the loop ends, because "$options" may come before or after the "$regex" it
        // applies to. It points into the caller's JSON, which outlives this call.
        const Json* options = nullptr;
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string& op = it.key();
            const Json& operand = it.value();
            if (op.empty() || op.front() != '$')
                throwValidation("Invalid Condition For " + path);
            if (op == "$eq") {
                node.conditions.push_back(plain(Op::Eq, node.rule, operand));
            } else if (op == "$ne") {
                node.conditions.push_back(plain(Op::Ne, node.rule, operand));
            } else if (op == "$gt") {
                node.conditions.push_back(plain(Op::Gt, node.rule, operand));
            } else if (op == "$gte") {
                node.conditions.push_back(plain(Op::Gte, node.rule, operand));
            } else if (op == "$lt") {
                node.conditions.push_back(plain(Op::Lt, node.rule, operand));
            } else if (op == "$lte") {
                node.conditions.push_back(plain(Op::Lte, node.rule, operand));
            } else if (op == "$in" || op == "$nin") {
                if (!operand.is_array() || operand.size() > 1000)
                    throwValidation("Invalid Condition For " + path);
                Condition c;
                c.op = op == "$in" ? Op::In : Op::Nin;
                for (const auto& element : operand)
                    c.operands.push_back(normalizeOperand(node.rule, element));
                node.conditions.push_back(std::move(c));
            } else if (op == "$exists") {
                Condition c;
                c.op = Op::Exists;
                // False, null and 0 ask for a missing field; other operands, even an empty string,
                // ask for a present one.
                c.exists = operand.is_boolean() ? operand.get<bool>() : !(operand.is_null() || operand == Json(0));
                node.conditions.push_back(std::move(c));
            } else if (op == "$regex") {
                if (!operand.is_string())
                    throwValidation("Invalid Search Pattern");
                Condition c;
                c.op = Op::Regex;
                c.operand = operand;
                node.conditions.push_back(std::move(c));
            } else if (op == "$options") {
                if (!operand.is_string())
                    throwValidation("Unsupported Search Option");
                options = &operand;
            } else {
                throwValidation("Unsupported Operator " + op);
            }
        }
        bool sawRegex = false;
        // Patterns are compiled in a second pass, once the options are known. The pattern is
        // shared because collectPatterns later puts the same object into the list that usesEngine
        // reads.
        for (auto& c : node.conditions) {
            if (c.op == Op::Regex) {
                sawRegex = true;
                c.pattern = std::make_shared<TextPattern>(
                    TextPattern::compile(c.operand.get<std::string>(), options ? options->get<std::string>() : ""));
            }
        }
        // Options without a pattern would have no effect, so they are refused rather than silently
        // dropped.
        if (options && !sawRegex)
            throwValidation("Unsupported Search Option");
        return node;
    }

    // Turns one filter object into an And node with a child for each key. The parts of a group
    // come back through here one level deeper, so every nested object meets the same depth and
    // node checks.
    Where::Node clause(const Json& where, int depth)
    {
        if (!where.is_object())
            throwValidation("Invalid Query");
        if (depth > kMaxWhereDepth || ++nodes > kMaxWhereNodes)
            throwValidation("Query Too Complex");
        Where::Node node;
        node.type = Where::Node::Type::And;
        for (auto it = where.begin(); it != where.end(); ++it) {
            const std::string& key = it.key();
            if (!key.empty() && key.front() == '$') {
                Where::Node group;
                if (key == "$and")
                    group.type = Where::Node::Type::And;
                else if (key == "$or")
                    group.type = Where::Node::Type::Or;
                else if (key == "$nor")
                    group.type = Where::Node::Type::Nor;
                else
                    throwValidation("Unsupported Operator " + key);
                // An empty list is accepted; reduce later replaces the empty group with its fixed
                // answer.
                if (!it.value().is_array())
                    throwValidation("Invalid Query");
                for (const auto& part : it.value())
                    group.children.push_back(clause(part, depth + 1));
                node.children.push_back(std::move(group));
            } else {
                if (++nodes > kMaxWhereNodes)
                    throwValidation("Query Too Complex");
                node.children.push_back(field(key, it.value()));
            }
        }
        return node;
    }
};

// A stored value, read from a record or a column, without copying it.
struct ValueView {
    Cell::Type type = Cell::Type::Missing;
    bool flag = false;
    std::int64_t integer = 0;
    double real = 0;
    std::string_view text;
    // Set only when the view is built from JSON. The comparisons dereference it for a Complex
    // view, so such a view must not come from a cell.
    const Json* complex = nullptr;
};

// A short text is viewed inside the cell itself, so the cell must outlive the view. A Complex cell
// gives a view with a null pointer, which is why nodeHolds goes to the record for those.
ValueView viewOf(const Cell& cell)
{
    ValueView view;
    view.type = cell.type;
    view.flag = cell.flag;
    if (cell.type == Cell::Type::Integer)
        view.integer = cell.integer();
    else if (cell.type == Cell::Type::Real)
        view.real = cell.real();
    else if (cell.type == Cell::Type::Text)
        view.text = cell.text();
    return view;
}

ValueView viewOf(const Json* value)
{
    ValueView view;
    if (!value)
        return view;
    switch (value->type()) {
    case Json::value_t::null:
        view.type = Cell::Type::Null;
        break;
    case Json::value_t::boolean:
        view.type = Cell::Type::Flag;
        view.flag = value->get<bool>();
        break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        if (value->is_number_unsigned()
            && value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            // Above the int64 maximum an unsigned number is viewed as a real, just as Cell::of
            // stores it, so a column and a record give the same answer.
            view.type = Cell::Type::Real;
            view.real = value->get<double>();
        } else {
            view.type = Cell::Type::Integer;
            view.integer = value->get<std::int64_t>();
        }
        break;
    case Json::value_t::number_float:
        view.type = Cell::Type::Real;
        view.real = value->get<double>();
        break;
    case Json::value_t::string:
        view.type = Cell::Type::Text;
        view.text = value->get_ref<const std::string&>();
        break;
    default:
        view.type = Cell::Type::Complex;
        view.complex = value;
        break;
    }
    return view;
}

bool isNumber(const ValueView& v)
{
    return v.type == Cell::Type::Integer || v.type == Cell::Type::Real;
}

// -1, 0, 1 for numbers; the operand must be a number.
int compareNumber(const ValueView& v, const Json& operand)
{
    // Two integers that fit int64 are compared exactly: 9007199254740993 is greater than
    // 9007199254740992, though both round to the same double. Every other pair goes through
    // doubles.
    if (v.type == Cell::Type::Integer && operand.is_number_integer()
        && !(operand.is_number_unsigned()
            && operand.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
        const std::int64_t y = operand.get<std::int64_t>();
        return v.integer < y ? -1 : (v.integer > y ? 1 : 0);
    }
    const double x = v.type == Cell::Type::Integer ? static_cast<double>(v.integer) : v.real;
    const double y = operand.get<double>();
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The stored text compared as a calendar day when the operand is a day and the field holds date-times.
std::string_view comparedText(std::string_view stored, const std::string& operand, bool dayField)
{
    // With a day as operand, a stored time is cut to its day, so a moment later that day equals
    // the operand and is not greater than it. Outside date fields, stored text that is already a
    // day stays whole, as does text in which dayPart finds no day.
    if (isDayText(operand) && (dayField || !isDayText(stored))) {
        if (const auto day = dayPart(stored))
            return *day;
    }
    return stored;
}

bool scalarEqual(const ValueView& v, const Json& operand, bool dayField)
{
    switch (v.type) {
    case Cell::Type::Missing:
    case Cell::Type::Null:
        // A null operand matches both a missing field and a stored null; other operands match
        // neither.
        return operand.is_null();
    case Cell::Type::Flag:
        return operand.is_boolean() && operand.get<bool>() == v.flag;
    case Cell::Type::Integer:
    case Cell::Type::Real:
        return operand.is_number() && compareNumber(v, operand) == 0;
    case Cell::Type::Text:
        return operand.is_string()
            && comparedText(v.text, operand.get_ref<const std::string&>(), dayField)
            == operand.get_ref<const std::string&>();
    case Cell::Type::Complex:
        break;
    }
    return false;
}

bool equalValues(const ValueView& v, const Json& operand, bool dayField)
{
    if (v.type != Cell::Type::Complex)
        return scalarEqual(v, operand, dayField);
    // A stored array equals a single operand when one of its elements does. The recursion goes
    // into nested arrays, so [1,[2]] matches 2, while an empty array matches no single operand,
    // not even null.
    if (v.complex->is_array() && !operand.is_array()) {
        return std::any_of(v.complex->begin(), v.complex->end(),
            [&](const Json& element) { return equalValues(viewOf(&element), operand, dayField); });
    }
    // An array operand is compared with the stored array as a whole, not element by element
    // against its members.
    return *v.complex == operand;
}

// -2 when the two cannot be ordered against each other.
int rangeCompare(const ValueView& v, const Json& operand, bool dayField)
{
    if (operand.is_null())
        return -2;
    if (v.type == Cell::Type::Text && operand.is_string()) {
        const std::string& text = operand.get_ref<const std::string&>();
        const int c = comparedText(v.text, text, dayField).compare(text);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (isNumber(v) && operand.is_number())
        return compareNumber(v, operand);
    if (v.type == Cell::Type::Flag && operand.is_boolean())
        return v.flag == operand.get<bool>() ? 0 : (v.flag ? 1 : -1);
    return -2;
}

bool rangeHolds(Op op, const ValueView& v, const Json& operand, bool dayField)
{
    // One fitting element is enough, and each condition looks for its own: [1,10] passes both
    // "$gt" 5 and "$lt" 3, the first through 10 and the second through 1. A stored object never
    // satisfies a range.
    if (v.type == Cell::Type::Complex) {
        if (!v.complex->is_array())
            return false;
        return std::any_of(v.complex->begin(), v.complex->end(),
            [&](const Json& element) { return rangeHolds(op, viewOf(&element), operand, dayField); });
    }
    const int c = rangeCompare(v, operand, dayField);
    // Must come before the switch, since -2 is below zero and would pass as "$lt" and "$lte". A
    // missing field or a value of another type therefore fails all four range operators.
    if (c == -2)
        return false;
    switch (op) {
    case Op::Gt:
        return c > 0;
    case Op::Gte:
        return c >= 0;
    case Op::Lt:
        return c < 0;
    case Op::Lte:
        return c <= 0;
    default:
        return false;
    }
}

bool patternHolds(const Condition& c, const ValueView& v, const Where::Budget& budget)
{
    if (v.type == Cell::Type::Text)
        return c.pattern->matches(v.text, budget.budget);
    // The strings directly in an array are searched, but not those in arrays nested inside it.
    // Numbers are not turned into text, so a pattern does not match them.
    if (v.type == Cell::Type::Complex && v.complex->is_array()) {
        return std::any_of(v.complex->begin(), v.complex->end(), [&](const Json& element) {
            return element.is_string() && c.pattern->matches(element.get_ref<const std::string&>(), budget.budget);
        });
    }
    return false;
}

bool conditionHolds(const Condition& c, const ValueView& v, bool dayField, const Where::Budget& budget)
{
    switch (c.op) {
    case Op::Eq:
        return equalValues(v, c.operand, dayField);
    case Op::Ne:
        // The exact opposite of Eq, so a missing field satisfies "$ne" 5, and [1,2] fails "$ne" 2
        // because one element is equal.
        return !equalValues(v, c.operand, dayField);
    case Op::Gt:
    case Op::Gte:
    case Op::Lt:
    case Op::Lte:
        return rangeHolds(c.op, v, c.operand, dayField);
    case Op::In:
        // An empty list makes "$in" fail for every value and, below, "$nin" hold for every value.
        return std::any_of(
            c.operands.begin(), c.operands.end(), [&](const Json& o) { return equalValues(v, o, dayField); });
    case Op::Nin:
        return std::none_of(
            c.operands.begin(), c.operands.end(), [&](const Json& o) { return equalValues(v, o, dayField); });
    case Op::Exists:
        // A stored null counts as present; only a missing field does not.
        return (v.type != Cell::Type::Missing) == c.exists;
    case Op::Regex:
        return patternHolds(c, v, budget);
    }
    return false;
}

// Has one of two forms: a ready document, or a loader with a row number and columns. It owns none
// of them and is built for a single match call.
struct RowSource {
    const Json* document = nullptr;
    const std::function<const Json&()>* load = nullptr;
    std::size_t row = 0;
    const std::vector<const Column*>* columns = nullptr;

    const Json& whole() const { return document ? *document : (*load)(); }
};

// Groups stop at the first child that settles the answer, so later children are not evaluated and
// may spare loading the record.
bool nodeHolds(const Where::Node& node, const RowSource& source, const Where::Budget& budget)
{
    using Type = Where::Node::Type;
    switch (node.type) {
    case Type::All:
        return true;
    case Type::None:
        return false;
    case Type::And:
        return std::all_of(node.children.begin(), node.children.end(),
            [&](const Where::Node& child) { return nodeHolds(child, source, budget); });
    case Type::Or:
        return std::any_of(node.children.begin(), node.children.end(),
            [&](const Where::Node& child) { return nodeHolds(child, source, budget); });
    case Type::Nor:
        return std::none_of(node.children.begin(), node.children.end(),
            [&](const Where::Node& child) { return nodeHolds(child, source, budget); });
    case Type::Field: {
        ValueView value;
        const Column* column = nullptr;
        // A column the caller does not have may be a null entry or lie past the end of the list;
        // the value then comes from the record.
        if (source.columns && node.column >= 0 && static_cast<std::size_t>(node.column) < source.columns->size())
            column = (*source.columns)[static_cast<std::size_t>(node.column)];
        // A Complex cell has no content to compare, so the record is loaded for it. For other
        // cells the loader is not called, which spares reading the whole record when the columns
        // suffice.
        if (column && (*column)[source.row].type != Cell::Type::Complex)
            value = viewOf((*column)[source.row]);
        else
            value = viewOf(valueAt(source.whole(), node.path, node.position));
        const bool dayField = isDateKind(node.rule);
        return std::all_of(node.conditions.begin(), node.conditions.end(),
            [&](const Condition& c) { return conditionHolds(c, value, dayField, budget); });
    }
    }
    return false;
}

// The node with its groups that match every row or none folded in: an "$and" of none of them matches every
// row, an "$or" of none matches no row, a "$nor" of none matches every row; a group matching every row makes an
// "$or" match every row and a "$nor" none, one matching no row makes an "$and" match none.
void reduce(Where::Node& node)
{
    using Type = Where::Node::Type;
    if (node.type != Type::And && node.type != Type::Or && node.type != Type::Nor)
        return;
    // A child of the absorbing type settles the group, and one of the neutral type changes
    // nothing. For "$nor" the child types are those of "$or", but the settled result is turned
    // round: a child that matches every row makes the group None.
    const Type absorbing = node.type == Type::And ? Type::None : Type::All;
    const Type neutral = node.type == Type::And ? Type::All : Type::None;
    std::vector<Where::Node> kept;
    for (Where::Node& child : node.children) {
        // Children are reduced first, so an answer found deep in the tree can travel up through
        // all its groups in one pass.
        reduce(child);
        if (child.type == absorbing) {
            // Clearing the list destroys the child the loop refers to, so the function has to
            // return without touching it again.
            node.children.clear();
            node.type = node.type == Type::Nor ? Type::None : absorbing;
            return;
        }
        if (child.type != neutral)
            kept.push_back(std::move(child));
    }
    node.children = std::move(kept);
    if (node.children.empty())
        node.type = node.type == Type::Or ? Type::None : Type::All;
}

// A field whose name (or the first part of its dotted path) the model does not have is missing from every record
// (writes keep a model's keys only): its conditions are answered once, as for a missing value, so that it makes no
// column, index or search.
void foldAbsentFields(Where::Node& node, const ModelSchema& schema)
{
    // Goes down to the Field nodes and leaves the groups as they are; reduce must run afterwards
    // to carry the fixed answers upwards.
    if (node.type != Where::Node::Type::Field) {
        for (auto& child : node.children)
            foldAbsentFields(child, schema);
        return;
    }
    if (schema.field(std::string_view(node.path).substr(0, node.path.find('.'))))
        return;
    // Needed only to fill the parameter: a missing value fails a pattern before any text is
    // searched. For an absent field, "$ne" 5 and a null operand give All, while "$eq" 5 gives
    // None.
    const Where::Budget unused{SearchBudget::unbounded()};
    const bool holds = std::all_of(node.conditions.begin(), node.conditions.end(),
        [&](const Condition& c) { return conditionHolds(c, ValueView{}, false, unused); });
    node.type = holds ? Where::Node::Type::All : Where::Node::Type::None;
    // Also drops the patterns held by the conditions, so a folded field does not count in
    // usesEngine.
    node.conditions.clear();
}

void collectPatterns(const Where::Node& node, std::vector<std::shared_ptr<TextPattern>>& patterns)
{
    for (const auto& c : node.conditions) {
        if (c.pattern)
            patterns.push_back(c.pattern);
    }
    for (const auto& child : node.children)
        collectPatterns(child, patterns);
}

// Gives each top-level field a column number, in the order the names are first met. Conditions on
// the same name in different parts of the tree share one number, so the caller supplies each
// column once.
void collectFields(Where::Node& node, std::vector<std::string>& fields)
{
    if (node.type == Where::Node::Type::Field) {
        if (node.path.find('.') != std::string::npos)
            return;
        const auto it = std::find(fields.begin(), fields.end(), node.path);
        // For a new name the iterator is at the end, so the difference is the current size, which
        // is the index the name gets from the push below.
        node.column = static_cast<int>(it - fields.begin());
        if (it == fields.end())
            fields.push_back(node.path);
        return;
    }
    for (auto& child : node.children)
        collectFields(child, fields);
}

} // namespace

// The root node starts as type All, so a default Where matches every record and needs no fields or
// patterns.
Where::Where()
    : root_(std::make_shared<Node>())
    , budget_(std::make_shared<Budget>(Budget{SearchBudget::forRequest()}))
    , fields_(std::make_shared<std::vector<std::string>>())
    , patterns_(std::make_shared<std::vector<std::shared_ptr<TextPattern>>>())
{
}

Where Where::compile(Model model, const Json& where)
{
    return compile(model, where, SearchBudget::forRequest());
}

Where Where::compile(Model model, const Json& where, const SearchBudget& budget)
{
    Where out;
    out.budget_ = std::make_shared<Budget>(Budget{budget});
    // A null filter means no restriction; anything else that is not an object is refused by the
    // compiler.
    if (where.is_null())
        return out;
    Compiler compiler{schemaOf(model)};
    auto root = std::make_shared<Node>(compiler.clause(where, 0));
    // The order matters: folding makes the fixed answers, reduce removes what they settle, and
    // only then are fields and patterns collected, so that none are listed for parts that are
    // gone.
    foldAbsentFields(*root, compiler.schema);
    reduce(*root);
    // A filter that reduces to All, such as {}, keeps the defaults of the new Where. One that
    // reduces to None has lost its children, so its field and pattern lists come out empty.
    if (root->type != Node::Type::All) {
        auto fields = std::make_shared<std::vector<std::string>>();
        collectFields(*root, *fields);
        out.fields_ = std::move(fields);
        auto patterns = std::make_shared<std::vector<std::shared_ptr<TextPattern>>>();
        collectPatterns(*root, *patterns);
        out.patterns_ = std::move(patterns);
        out.root_ = std::move(root);
    }
    return out;
}

bool Where::matches(const Json& document) const
{
    budget_->tick();
    return nodeHolds(*root_, RowSource{&document}, *budget_);
}

// The columns must be in the order of fields(), because nodes find theirs by index, and the row
// must exist in every column given. The loader may be called more than once for a row, as each
// field that needs the record asks for it.
bool Where::matches(
    const std::function<const Json&()>& document, std::size_t row, const std::vector<const Column*>& columns) const
{
    budget_->tick();
    return nodeHolds(*root_, RowSource{nullptr, &document, row, &columns}, *budget_);
}

// True when the filter was settled at compile time. False does not mean that some record fails,
// since conditions on real fields may still hold for all of them.
bool Where::matchesAll() const
{
    return root_->type == Node::Type::All;
}

bool Where::matchesNone() const
{
    return root_->type == Node::Type::None;
}

const std::vector<std::string>& Where::fields() const
{
    return *fields_;
}

// Asks only the patterns left after folding and reducing, and gives false when there are none.
bool Where::usesEngine() const
{
    return std::any_of(patterns_->begin(), patterns_->end(), [](const auto& p) { return p->usesEngine(); });
}

} // namespace mivora::server

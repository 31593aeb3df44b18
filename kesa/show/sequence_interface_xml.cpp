// The sequence list element "<sequence_interface>" with the id counters, the
// "<sequence_info>" text that carries one sequence to other servers, and the
// renumbering of whole lists written before ids were unique.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

#include "kesa/log_stream.h"
#include "kesa/show/element_reader.h"
#include "kesa/xml_value_element.h"
#include "kesa/show/renumber.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_xml.h"

namespace kesa::show {

namespace {

using xml_utils::write_inline_element;
using xml_utils::write_value_element;

constexpr const char* source = "kesa/show/sequence_interface";
constexpr const char* info_source = "kesa/show/sequence_interface_impl";

/// The largest ids in use in a list (-1 when there is none).
struct largest_ids {
    std::int32_t sequence = -1;
    std::int32_t sub_sequence = -1;
    std::int32_t layer = -1;
    std::int32_t clip = -1;
};

largest_ids largest_in_use(const sequence_interface& si)
{
    largest_ids m;
    for (const sequence* s : si.sequences_) {
        m.sequence = std::max(m.sequence, s->ssd_id);
        for (const sub_sequence* sub : s->sub_sequences_) {
            m.sub_sequence = std::max(m.sub_sequence, sub->sequence_id);
            for (const layer* l : sub->layers_) {
                m.layer = std::max(m.layer, l->id);
                for (const auto& clip : l->containers_)
                    m.clip = std::max(m.clip, clip->id);
            }
        }
    }
    return m;
}

// A counter read from a file or a peer may be lower than ids already in
// use: it then starts one past the largest of them.
void store_counter(id_counter& counter, std::int32_t read, std::int32_t largest)
{
    counter.set(read);
    if (largest >= 0 && largest < INT32_MAX && std::abs(static_cast<std::int64_t>(read)) <= largest)
        counter.set(largest + 1);
}

void store_counters(sequence_interface& si, std::int32_t sequences, std::int32_t subs, std::int32_t layers,
                    std::int32_t clips)
{
    const largest_ids m = largest_in_use(si);
    store_counter(si.next_generate_sequence_id, sequences, m.sequence);
    store_counter(next_generate_sub_sequence_id(), subs, m.sub_sequence);
    store_counter(next_generate_layer_id(), layers, m.layer);
    store_counter(next_generate_container_id(), clips, m.clip);
}

struct id_sets {
    std::set<std::int32_t> sub_sequences;
    std::set<std::int32_t> layers;
    std::set<std::int32_t> clips;
};

void collect_ids(const sequence& s, id_sets& ids)
{
    for (const sub_sequence* sub : s.sub_sequences_) {
        ids.sub_sequences.insert(sub->sequence_id);
        for (const layer* l : sub->layers_) {
            ids.layers.insert(l->id);
            for (const auto& clip : l->containers_)
                ids.clips.insert(clip->id);
        }
    }
}

// True when an id of `target` is also used by another sequence of the list.
bool collides_with_others(const sequence_interface& si, const sequence& target)
{
    id_sets others;
    for (const sequence* s : si.sequences_)
        if (s != &target)
            collect_ids(*s, others);
    id_sets own;
    collect_ids(target, own);
    const auto meets = [](const std::set<std::int32_t>& a, const std::set<std::int32_t>& b) {
        return std::any_of(a.begin(), a.end(), [&](std::int32_t id) { return b.count(id) != 0; });
    };
    return meets(own.sub_sequences, others.sub_sequences) || meets(own.layers, others.layers) ||
           meets(own.clips, others.clips);
}

void read_sequence_list(xml::element_reader& r, sequence_interface& si)
{
    std::size_t k = 0;
    while (r.next() && !r.is("</ssd_list>")) {
        if (!r.is("<ssd_list_iter>"))
            continue;
        sequence* target = k < si.sequences_.size() ? si.sequences_[k] : si.add_sequence(true);
        if (target)
            r.stream() >> *target;
        ++k;
        r.expect("</ssd_list_iter>");
    }
    const bool ended = r.is("</ssd_list>");
    while (si.sequences_.size() > k)
        si.remove_sequence_at(static_cast<std::int32_t>(si.sequences_.size() - 1));
    if (k != si.sequences_.size())
        xml::report(source, "iter == get_sequences_size()");
    if (!ended)
        r.check("</ssd_list>");
}

// The oldest layout: one root sub-sequence per sequence.
void read_older_sequence_list(xml::element_reader& r, sequence_interface& si)
{
    si.clear_sequences();
    while (r.next() && !r.is("</sequence_list>")) {
        if (!r.is("<sequence_list_iter>"))
            continue;
        sequence* s = si.add_sequence(true);
        sub_sequence* root = s ? s->find_sub_sequence(-1) : nullptr;
        if (root) {
            r.stream() >> *root;
            root->sequence_screen_id = -1;
            s->ssd_name = root->sequence_name;
        } else {
            sub_sequence scratch;
            r.stream() >> scratch;
        }
        r.expect("</sequence_list_iter>");
    }
    r.check("</sequence_list>");
}

} // namespace

std::ostream& operator<<(std::ostream& os, const sequence_interface& si)
{
    const std::vector<sequence*> sequences = si.sequences_;
    os << "<sequence_interface>\n";
    write_inline_element(os, "next_generate_sequence_id", si.next_generate_sequence_id.get());
    write_inline_element(os, "current_sequence_id", si.current_sequence_id);
    write_inline_element(os, "next_generate_sub_sequence_id", next_generate_sub_sequence_id().get());
    write_value_element(os, "next_generate_layer_id", next_generate_layer_id().get());
    write_value_element(os, "next_generate_container_id", next_generate_container_id().get());
    write_value_element(os, "cft", si.cft);
    write_value_element(os, "cfe", si.cfe ? 1 : 0);
    os << "<ssd_list>\n";
    for (const sequence* s : sequences)
        os << "<ssd_list_iter>\n" << *s << "\n</ssd_list_iter>\n";
    os << "</ssd_list>\n</new_id_generation_v2>\n</sequence_interface>\n";
    return os;
}

std::istream& operator>>(std::istream& is, sequence_interface& si)
{
    xml::element_reader r(is, source);
    if (!r.open("<sequence_interface>"))
        return is;
    std::int32_t sequences = si.next_generate_sequence_id.get();
    std::int32_t subs = next_generate_sub_sequence_id().get();
    std::int32_t layers = next_generate_layer_id().get();
    std::int32_t clips = next_generate_container_id().get();
    std::int32_t current = si.current_sequence_id;
    bool v2 = false;
    while (r.next() && !r.is("</sequence_interface>")) {
        if (r.is("<next_generate_sequence_id>")) {
            r.value(sequences, "</next_generate_sequence_id>");
        } else if (r.is("<next_generate_sub_sequence_id>")) {
            r.value(subs, "</next_generate_sub_sequence_id>");
        } else if (r.is("<current_sequence_id>")) {
            r.value(current, "</current_sequence_id>");
        } else if (r.is("<next_generate_layer_id>")) {
            r.value(layers, "</next_generate_layer_id>");
        } else if (r.is("<next_generate_container_id>")) {
            r.value(clips, "</next_generate_container_id>");
        } else if (r.is("<cft>")) {
            r.value(si.cft, "</cft>");
        } else if (r.is("<cfe>")) {
            r.flag(si.cfe, "</cfe>");
        } else if (r.is("</new_id_generation_v2>")) {
            v2 = true;
        } else if (r.is("<ssd_list>")) {
            read_sequence_list(r, si);
        } else if (r.is("<sequence_list>")) {
            read_older_sequence_list(r, si);
        }
    }
    r.check("</sequence_interface>");
    store_counters(si, sequences, subs, layers, clips);
    if (!v2) {
        // The file's current id names a sequence by the file's numbering:
        // the sequence at its position stays current under its new id.
        std::int32_t current_index = -1;
        for (std::size_t i = 0; i < si.sequences_.size(); ++i)
            if (si.sequences_[i]->ssd_id == current) {
                current_index = static_cast<std::int32_t>(i);
                break;
            }
        si.renumber_all_ids();
        current = current_index >= 0 ? si.sequences_[static_cast<std::size_t>(current_index)]->ssd_id : -1;
        if (current_index >= 0)
            log_info("sequence_interface") << "sequence ids renumbered; the current sequence is now " << current;
    }
    if (si.sequences_.empty())
        si.add_sequence(true);
    if (si.find_sequence(current))
        si.set_current_sequence(current);
    else
        si.current_sequence_id = si.sequences_.front()->ssd_id;
    return is;
}

void sequence_interface::renumber_all_ids()
{
    // The current sequence stays current under its new id: the old id may
    // name another sequence once the ids start again from 0.
    const sequence* current = find_sequence(current_sequence_id);
    next_generate_sequence_id.set(0);
    next_generate_sub_sequence_id().set(0);
    next_generate_layer_id().set(0);
    next_generate_container_id().set(0);
    std::map<std::int32_t, std::int32_t> sequence_ids;
    // Every id first, then the references: a clip may name a layer of a
    // later sequence, whose new id is known only at the end.
    std::vector<renumber_tables> tables(sequences_.size());
    renumber_tables show_wide;
    for (std::size_t i = 0; i < sequences_.size(); ++i) {
        sequence* s = sequences_[i];
        const std::int32_t id = next_generate_sequence_id.take();
        sequence_ids.emplace(s->ssd_id, id);
        s->ssd_id = id;
        take_new_ids(*s, tables[i]);
        show_wide.layers.insert(tables[i].layers.begin(), tables[i].layers.end());
    }
    for (std::size_t i = 0; i < sequences_.size(); ++i)
        remap_references(*sequences_[i], tables[i], &show_wide);
    // Composition clips name the sequence they play.
    for_each_clip([&](layer_container& clip) {
        if (clip.media_mode() != clip_kind::composition)
            return true;
        auto it = sequence_ids.find(clip.state_.comst.id);
        if (it != sequence_ids.end())
            clip.state_.comst.id = it->second;
        return true;
    });
    if (current)
        current_sequence_id = current->ssd_id;
}

std::string sequence_interface::write_sequence_info(const sequence& s) const
{
    std::ostringstream os;
    os << "<sequence_info>\n";
    write_inline_element(os, "sequence_id", s.ssd_id);
    write_inline_element(os, "next_generate_sub_sequence_id", next_generate_sub_sequence_id().get());
    write_value_element(os, "next_generate_layer_id", next_generate_layer_id().get());
    write_value_element(os, "next_generate_container_id", next_generate_container_id().get());
    os << "</sequence_info>\n" << s;
    return os.str();
}

void sequence_interface::read_sequence_info(const std::string& text)
{
    std::istringstream is(text);
    xml::element_reader r(is, info_source);
    std::int32_t subs = next_generate_sub_sequence_id().get();
    std::int32_t layers = next_generate_layer_id().get();
    std::int32_t clips = next_generate_container_id().get();
    sequence* target = nullptr;
    while (r.next() && !r.is("</sequence_info>")) {
        if (r.is("<sequence_id>")) {
            std::int32_t id = -1;
            r.value(id, "</sequence_id>");
            target = find_sequence(id);
        } else if (r.is("<next_generate_sub_sequence_id>")) {
            r.value(subs, "</next_generate_sub_sequence_id>");
        } else if (r.is("<next_generate_layer_id>")) {
            r.value(layers, "</next_generate_layer_id>");
        } else if (r.is("<next_generate_container_id>")) {
            r.value(clips, "</next_generate_container_id>");
        }
    }
    r.check("</sequence_info>");
    bool is_new = false;
    if (!target) {
        target = add_sequence(true);
        if (!target)
            return;
        is_new = true;
    }
    const std::int32_t id = target->ssd_id;
    is >> *target;
    target->ssd_id = id;
    store_counters(*this, next_generate_sequence_id.get(), subs, layers, clips);
    // A sender numbers from its own counters: what it sends may reuse ids
    // of this server's other sequences, and those get new ones.
    if (is_new || collides_with_others(*this, *target)) {
        if (!is_new)
            log_warning("sequence_interface") << "sequence " << id << " received with ids used elsewhere: renumbered";
        target->renumber_ids();
    }
}

} // namespace kesa::show

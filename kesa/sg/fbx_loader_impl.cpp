// FBX and 3DS import through Assimp. Assimp hands over its scene with every
// face corner as a vertex of its own; the control points of the file are
// recovered by position, so that a mesh whose normals and texture
// coordinates follow its control points loads with one vertex, normal and
// texture coordinate per point, and any other with entries per corner.
#include "kesa/sg/fbx_loader.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/scene.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "kesa/config_singleton.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/sg/model_3d.h"

namespace kesa::sg {

namespace {

constexpr std::string_view channel = "FBX Loader";

std::atomic<std::int32_t> g_max_frames{10000};

bool meta_number(const aiScene& scene, const char* key, double& out)
{
    const aiMetadata* md = scene.mMetaData;
    if (!md)
        return false;
    for (unsigned i = 0; i < md->mNumProperties; ++i) {
        if (std::strcmp(md->mKeys[i].C_Str(), key) != 0 || !md->mValues[i].mData)
            continue;
        const void* d = md->mValues[i].mData;
        switch (md->mValues[i].mType) {
        case AI_BOOL: out = *static_cast<const bool*>(d) ? 1.0 : 0.0; return true;
        case AI_INT32: out = *static_cast<const std::int32_t*>(d); return true;
        case AI_UINT64: out = static_cast<double>(*static_cast<const std::uint64_t*>(d)); return true;
        case AI_FLOAT: out = *static_cast<const float*>(d); return true;
        case AI_DOUBLE: out = *static_cast<const double*>(d); return true;
        default: return false;
        }
    }
    return false;
}

// The file's axis system as a matrix onto the Y-up, right-handed one:
// x' from the coord axis, y' from the up axis, z' from the front axis.
aiMatrix4x4 axis_conversion(const aiScene& scene)
{
    double up = 1, up_sign = 1, front = 2, front_sign = 1, coord = 0, coord_sign = 1;
    meta_number(scene, "UpAxis", up);
    meta_number(scene, "UpAxisSign", up_sign);
    meta_number(scene, "FrontAxis", front);
    meta_number(scene, "FrontAxisSign", front_sign);
    meta_number(scene, "CoordAxis", coord);
    meta_number(scene, "CoordAxisSign", coord_sign);
    const int axes[3] = {static_cast<int>(coord), static_cast<int>(up), static_cast<int>(front)};
    const double signs[3] = {coord_sign < 0 ? -1.0 : 1.0, up_sign < 0 ? -1.0 : 1.0, front_sign < 0 ? -1.0 : 1.0};
    bool used[3] = {false, false, false};
    for (int a : axes) {
        if (a < 0 || a > 2 || used[a])
            return aiMatrix4x4(); // not an axis system: taken as Y-up already
        used[a] = true;
    }
    aiMatrix4x4 m;
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c)
            m[r][c] = static_cast<ai_real>(static_cast<int>(c) == axes[r] ? signs[r] : 0.0);
    return m;
}

// Frames per second of the file's time mode.
double frame_rate(const aiScene& scene)
{
    double mode = -1;
    meta_number(scene, "FrameRate", mode);
    switch (static_cast<int>(mode)) {
    case 1: return 120.0;
    case 2: return 100.0;
    case 3: return 60.0;
    case 4: return 50.0;
    case 5: return 48.0;
    case 6:
    case 7: return 30.0;
    case 8:
    case 9: return 29.97;
    case 10: return 25.0;
    case 11: return 24.0;
    case 12: return 1000.0;
    case 13: return 23.976;
    case 14: {
        double custom = 0;
        meta_number(scene, "CustomFrameRate", custom);
        return custom;
    }
    case 15: return 96.0;
    case 16: return 72.0;
    case 17: return 59.94;
    default: return 30.0;
    }
}

template <typename Key>
std::pair<const Key*, const Key*> bracket(const Key* keys, unsigned n, double t, double& f)
{
    f = 0.0;
    if (n == 0)
        return {nullptr, nullptr};
    if (n == 1 || t <= keys[0].mTime)
        return {&keys[0], &keys[0]};
    for (unsigned i = 0; i + 1 < n; ++i) {
        if (t < keys[i + 1].mTime) {
            const double span = keys[i + 1].mTime - keys[i].mTime;
            f = span > 0 ? (t - keys[i].mTime) / span : 0.0;
            return {&keys[i], &keys[i + 1]};
        }
    }
    return {&keys[n - 1], &keys[n - 1]};
}

struct position_hash {
    std::size_t operator()(const std::array<ai_real, 3>& p) const noexcept
    {
        std::size_t h = 0;
        for (ai_real c : p) {
            c += 0; // -0 and 0 are one position
            h = h * 1000003u ^ std::hash<ai_real>{}(c);
        }
        return h;
    }
};

// The evaluation of one frame: node channels and morph channels at a time.
struct frame_state {
    const aiAnimation* animation = nullptr;
    double ticks = 0.0;

    const aiNodeAnim* channel_of(const aiNode& node) const
    {
        if (!animation)
            return nullptr;
        for (unsigned i = 0; i < animation->mNumChannels; ++i)
            if (animation->mChannels[i]->mNodeName == node.mName)
                return animation->mChannels[i];
        return nullptr;
    }

    aiMatrix4x4 local(const aiNode& node) const
    {
        const aiNodeAnim* ch = channel_of(node);
        if (!ch)
            return node.mTransformation;
        aiVector3D scaling, position;
        aiQuaternion rotation;
        node.mTransformation.Decompose(scaling, rotation, position);
        double f = 0;
        if (auto [a, b] = bracket(ch->mPositionKeys, ch->mNumPositionKeys, ticks, f); a)
            position = a->mValue + (b->mValue - a->mValue) * static_cast<ai_real>(f);
        if (auto [a, b] = bracket(ch->mScalingKeys, ch->mNumScalingKeys, ticks, f); a)
            scaling = a->mValue + (b->mValue - a->mValue) * static_cast<ai_real>(f);
        if (auto [a, b] = bracket(ch->mRotationKeys, ch->mNumRotationKeys, ticks, f); a)
            aiQuaternion::Interpolate(rotation, a->mValue, b->mValue, static_cast<ai_real>(f));
        return aiMatrix4x4(scaling, rotation.Normalize(), position);
    }

    // Morph weight per anim mesh of the mesh at this time.
    std::vector<double> morph_weights(const aiMesh& mesh, const aiNode& node) const
    {
        std::vector<double> w(mesh.mNumAnimMeshes, 0.0);
        if (!animation)
            return w;
        for (unsigned i = 0; i < animation->mNumMorphMeshChannels; ++i) {
            const aiMeshMorphAnim* ch = animation->mMorphMeshChannels[i];
            // Channels are named after the node that holds the mesh,
            // optionally followed by "*" and the mesh's index.
            const std::string name = ch->mName.C_Str();
            if (name.substr(0, name.find('*')) != node.mName.C_Str())
                continue;
            double f = 0;
            auto [a, b] = bracket(ch->mKeys, ch->mNumKeys, ticks, f);
            if (!a)
                continue;
            for (const aiMeshMorphKey* k : {a, b}) {
                const double share = k == a ? 1.0 - f : f;
                for (unsigned v = 0; v < k->mNumValuesAndWeights; ++v)
                    if (k->mValues[v] < w.size())
                        w[k->mValues[v]] += share * k->mWeights[v];
            }
        }
        return w;
    }
};

struct loader {
    const aiScene& scene;
    const frame_state& frame;
    bool animated = false;
    std::map<const aiNode*, aiMatrix4x4> globals; ///< of every node, for the bones

    void compute_globals(const aiNode& node, const aiMatrix4x4& parent)
    {
        const aiMatrix4x4 g = parent * frame.local(node);
        globals[&node] = g;
        for (unsigned i = 0; i < node.mNumChildren; ++i)
            compute_globals(*node.mChildren[i], g);
    }

    // The mesh's vertices at this frame: morph targets, then linear skinning.
    std::vector<aiVector3D> deformed(const aiMesh& mesh, const aiNode& node, const aiMatrix4x4& mesh_global) const
    {
        std::vector<aiVector3D> p(mesh.mVertices, mesh.mVertices + mesh.mNumVertices);
        if (!animated)
            return p;
        const std::vector<double> w = frame.morph_weights(mesh, node);
        for (unsigned a = 0; a < mesh.mNumAnimMeshes; ++a) {
            const aiAnimMesh* target = mesh.mAnimMeshes[a];
            if (!w[a] || !target->mVertices || target->mNumVertices != mesh.mNumVertices)
                continue;
            for (unsigned v = 0; v < mesh.mNumVertices; ++v)
                p[v] += (target->mVertices[v] - mesh.mVertices[v]) * static_cast<ai_real>(w[a]);
        }
        if (!mesh.mNumBones)
            return p;
        // Bone matrices take rest positions of the mesh into the world; the
        // caller applies the mesh's own global matrix afterwards, so undo it.
        aiMatrix4x4 inverse_mesh = mesh_global;
        inverse_mesh.Inverse();
        std::vector<aiMatrix4x4> sum(mesh.mNumVertices, aiMatrix4x4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
        std::vector<double> weight(mesh.mNumVertices, 0.0);
        for (unsigned b = 0; b < mesh.mNumBones; ++b) {
            const aiBone* bone = mesh.mBones[b];
            const aiNode* link = scene.mRootNode->FindNode(bone->mName);
            const auto g = link ? globals.find(link) : globals.end();
            if (g == globals.end())
                continue;
            const aiMatrix4x4 m = inverse_mesh * g->second * bone->mOffsetMatrix;
            for (unsigned k = 0; k < bone->mNumWeights; ++k) {
                const aiVertexWeight& vw = bone->mWeights[k];
                if (vw.mVertexId >= mesh.mNumVertices || vw.mWeight == 0)
                    continue;
                aiMatrix4x4& s = sum[vw.mVertexId];
                for (unsigned r = 0; r < 4; ++r)
                    for (unsigned c = 0; c < 4; ++c)
                        s[r][c] += m[r][c] * vw.mWeight;
                weight[vw.mVertexId] += vw.mWeight;
            }
        }
        // Normalised link mode: the weights of a point are made to sum to 1.
        for (unsigned v = 0; v < mesh.mNumVertices; ++v)
            if (weight[v] > 0)
                p[v] = (sum[v] * p[v]) / static_cast<ai_real>(weight[v]);
        return p;
    }

    void load_mesh(const aiMesh& mesh, const aiNode& node, const aiMatrix4x4& m, model_3d& target) const
    {
        if (animated && mesh.mNumVertices == 0)
            return;
        const std::vector<aiVector3D> points = deformed(mesh, node, m);
        // Control points: vertices at the same rest position are one point.
        std::unordered_map<std::array<ai_real, 3>, std::int32_t, position_hash> by_position;
        by_position.reserve(mesh.mNumVertices);
        std::vector<std::int32_t> cp_of(mesh.mNumVertices);
        std::vector<unsigned> first_vertex;
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            const aiVector3D& r = mesh.mVertices[v];
            const auto [it, fresh] =
                by_position.emplace(std::array<ai_real, 3>{r.x, r.y, r.z}, static_cast<std::int32_t>(first_vertex.size()));
            if (fresh)
                first_vertex.push_back(v);
            cp_of[v] = it->second;
        }
        const bool has_uv = mesh.HasTextureCoords(0);
        const bool has_normals = mesh.HasNormals();
        // By control point when every point has one value of its own.
        const auto follows_points = [&](const aiVector3D* values) {
            for (unsigned v = 0; v < mesh.mNumVertices; ++v)
                if (!(values[v] == values[first_vertex[static_cast<std::size_t>(cp_of[v])]]))
                    return false;
            return true;
        };
        const bool by_point = (!has_uv || follows_points(mesh.mTextureCoords[0])) &&
                              (!has_normals || follows_points(mesh.mNormals));
        aiMatrix3x3 rotation(m);
        const std::int32_t base = target.vertex_count();
        const auto uv_base = static_cast<std::int32_t>(target.tex_coords_.size());
        const auto normal_base = static_cast<std::int32_t>(target.normals_.size());
        for (unsigned v : first_vertex) {
            const aiVector3D p = m * points[v];
            target.add_vertex(vec3{p.x, p.y, p.z});
            if (by_point && has_uv) {
                const aiVector3D& t = mesh.mTextureCoords[0][v];
                target.tex_coords_.push_back(vec3{t.x, t.y, 0.0});
            }
            if (by_point && has_normals) {
                const aiVector3D n = rotation * mesh.mNormals[v];
                target.normals_.push_back(vec3{n.x, n.y, n.z});
            }
        }
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            std::vector<std::int32_t> corners, uvs, normals;
            for (unsigned k = 0; k < face.mNumIndices; ++k) {
                const unsigned v = face.mIndices[k];
                if (v >= mesh.mNumVertices) {
                    corners.push_back(-1);
                    uvs.push_back(-1);
                    normals.push_back(-1);
                    continue;
                }
                const std::int32_t c = cp_of[v];
                corners.push_back(base + c);
                if (by_point) {
                    uvs.push_back(has_uv ? uv_base + c : -1);
                    normals.push_back(has_normals ? normal_base + c : -1);
                    continue;
                }
                const aiVector3D t = has_uv ? mesh.mTextureCoords[0][v] : aiVector3D();
                target.tex_coords_.push_back(vec3{t.x, t.y, 0.0});
                uvs.push_back(static_cast<std::int32_t>(target.tex_coords_.size() - 1));
                const aiVector3D n = has_normals ? rotation * mesh.mNormals[v] : aiVector3D();
                target.normals_.push_back(vec3{n.x, n.y, n.z});
                normals.push_back(static_cast<std::int32_t>(target.normals_.size() - 1));
            }
            const std::int32_t added = target.add_face(corners);
            if (added < 0)
                continue;
            const auto halfedges = target.face_halfedges(added);
            for (std::size_t k = 0; k < halfedges.size() && k < corners.size(); ++k) {
                if (uvs[k] >= 0)
                    target.tex_coord_index(halfedges[k]) = uvs[k];
                if (normals[k] >= 0)
                    target.normal_index(halfedges[k]) = normals[k];
            }
        }
    }

    void load_node(const aiNode& node, model_3d* target, const aiMatrix4x4& parent, bool merge)
    {
        if (!KESA_ASSERT(target != 0, "model != 0"))
            return;
        const aiMatrix4x4 g = parent * frame.local(node);
        for (unsigned i = 0; i < node.mNumMeshes; ++i)
            if (node.mMeshes[i] < scene.mNumMeshes)
                load_mesh(*scene.mMeshes[node.mMeshes[i]], node, g, *target);
        for (unsigned i = 0; i < node.mNumChildren; ++i) {
            const aiNode& child = *node.mChildren[i];
            if (merge) {
                load_node(child, target, g, true);
                continue;
            }
            auto mesh = std::make_shared<model_3d>();
            mesh->name_ = mesh->display_name_ = child.mName.C_Str();
            load_node(child, mesh.get(), g, false);
            target->add_child(mesh);
        }
    }
};

} // namespace

void set_fbx_max_animation_frames(std::int32_t frames) { g_max_frames.store(frames < 1 ? 1 : frames); }
std::int32_t get_fbx_max_animation_frames() { return g_max_frames.load(); }

bool fbx_load(const std::string& path, model_3d& target, bool merge)
{
    Assimp::Importer importer;
    // Pivots and geometric offsets folded into the node transforms.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    const aiScene* scene = importer.ReadFile(path, 0);
    if (!scene) {
        log_error(channel) << "Unable to initialize FbxImporter";
        log_error(channel) << path << " : " << importer.GetErrorString();
        return false;
    }
    if (!scene->mRootNode) {
        log_error(channel) << "Unable to create FbxNode";
        return false;
    }
    const aiMatrix4x4 axes = axis_conversion(*scene);

    if (config_singleton::get_toggle(menu_cs_fbx_enable_animation) && scene->mNumAnimations > 0 &&
        scene->mAnimations[0]) {
        const aiAnimation& animation = *scene->mAnimations[0];
        // The importer hands over neither vertex caches nor the skin's
        // skinning type, so baked frames can only follow bones linearly.
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            log_warning(channel) << "FBX vertex caches are not read; skinned meshes are baked with linear skinning";
        const double ticks_per_second = animation.mTicksPerSecond > 0 ? animation.mTicksPerSecond : 25.0;
        const double end = std::max(0.0, animation.mDuration / ticks_per_second);
        const double fps = frame_rate(*scene);
        const double period = fps > 0 && std::isfinite(fps) ? 1.0 / fps : 0.0;
        const std::int32_t max_frames = get_fbx_max_animation_frames();
        std::int32_t frame = 0;
        for (;;) {
            // Times are multiples of the period, not a running sum, so that
            // rounding adds no frame at the end of the span.
            const double time = frame * period;
            log_info(channel) << "FBX - loading model : " << path << " - frame : " << frame;
            frame_state state{&animation, time * ticks_per_second};
            loader l{*scene, state, true, {}};
            l.compute_globals(*scene->mRootNode, axes);
            auto mesh = std::make_shared<model_3d>();
            l.load_node(*scene->mRootNode, mesh.get(), axes, true);
            mesh->update_bounds();
            target.frames_.push_back(mesh);
            ++frame;
            // Without a usable frame period the time would never move on.
            if (!(period > 0.0)) {
                log_error(channel) << path << " : the frame rate " << fps << " gives no frame period; one frame baked";
                break;
            }
            if (frame >= max_frames) {
                log_warning(channel) << path << " : baking stopped at the limit of " << max_frames << " frames";
                break;
            }
            if (!(frame * period < end - period * 1e-6))
                break;
        }
        log_info(channel) << "FBX Animation contains : " << frame << " frames";
        return true;
    }

    frame_state still;
    loader l{*scene, still, false, {}};
    l.load_node(*scene->mRootNode, &target, axes, merge);
    return true;
}

} // namespace kesa::sg

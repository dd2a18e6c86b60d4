#include "platform/render.h"

#include "platform/engine.h"

namespace platform {
namespace {

// What an image or a label draws, as the drawing and the art made ahead both read it; the colour
// is the caller's (tints and fades apply to the drawing only).
void SetImage(DrawItem& d, const Image& im) {
    d.kind = DrawItem::Kind::Image;
    d.sprite = im.sprite;
    d.imageType = im.type;
    d.fillMethod = im.fillMethod;
    d.fillOrigin = im.fillOrigin;
    d.fillAmount = im.fillAmount;
    d.fillClockwise = im.fillClockwise;
    d.preserveAspect = im.preserveAspect;
    d.material = im.material;
}

void SetText(DrawItem& d, const Text& tx) {
    d.kind = DrawItem::Kind::Text;
    d.text = tx.text;
    d.fontSize = tx.fontSize;
    d.alignment = tx.alignment;
    d.wrap = tx.wrap;
    d.bold = tx.bold;
    d.lineSpacing = tx.lineSpacing;
    d.outlineColor = tx.outlineColor;
    d.outlineWidth = tx.outlineWidth;
    d.shrinkToFit = tx.shrinkToFit;
}

}  // namespace

DrawList BuildDrawList(Engine& engine) {
    DrawList list;
    for (const auto& v : engine.BuildDrawOrder()) {
        const GameObject* o = v.object;
        Affine m = o->localToRoot();
        Rect r = o->localRect();
        for (const auto& c : o->components()) {
            if (!c->enabled() || c->destroyRequested()) continue;
            DrawItem d;
            d.object = o;
            d.transform = m;
            d.rect = r;
            d.clipped = v.clipped;
            d.clip = v.clip;
            if (auto* im = dynamic_cast<const Image*>(c.get())) {
                Color tint = Color::White();
                if (auto* b = o->GetComponent<Button>(); b != nullptr && b->targetGraphic.get() == im)
                    tint = b->tint();
                d.color = im->color * tint;
                d.color.a *= v.alpha;
                if (d.color.a <= 0.001f) continue;
                SetImage(d, *im);
                list.push_back(std::move(d));
            } else if (auto* tx = dynamic_cast<const Text*>(c.get())) {
                if (tx->text.empty()) continue;
                d.color = tx->color;
                d.color.a *= v.alpha;
                if (d.color.a <= 0.001f) continue;
                SetText(d, *tx);
                d.outlineColor.a *= v.alpha;
                list.push_back(std::move(d));
            } else if (auto* ln = dynamic_cast<const LineRenderer*>(c.get())) {
                if (ln->positions.size() < 2) continue;
                d.kind = DrawItem::Kind::Line;
                d.points = ln->RootPoints();
                float s = m.ScaleX();
                d.startWidth = ln->startWidth * (ln->useWorldSpace ? 1 : s);
                d.endWidth = ln->endWidth * (ln->useWorldSpace ? 1 : s);
                d.startColor = ln->startColor;
                d.endColor = ln->endColor;
                d.startColor.a *= v.alpha;
                d.endColor.a *= v.alpha;
                d.sprite = ln->sprite;
                list.push_back(std::move(d));
            } else if (auto* ps = dynamic_cast<const ParticleSystem*>(c.get())) {
                if (ps->particles().empty()) continue;
                d.kind = DrawItem::Kind::Particles;
                d.sprite = ps->sprite;
                for (const auto& p : ps->particles()) {
                    float t = p.life > 0 ? p.age / p.life : 1;
                    Color col = Color::Lerp(ps->startColor, ps->endColor, t);
                    col.a *= v.alpha;
                    d.quads.push_back(
                        {m.Apply(p.pos), Lerp(ps->startSize, ps->endSize, t) * m.ScaleX(), p.rotation, col});
                }
                list.push_back(std::move(d));
            }
        }
    }
    return list;
}

ArtToPrepare BuildArtToPrepare(Engine& engine) {
    ArtToPrepare art;
    DrawList* list = &art.soon;
    // The root may be hidden; below it, what is hidden itself stays out (the figures of the
    // heroines not chosen, say).
    auto walk = [&](auto& self, const GameObject* o, bool root) -> void {
        if (o->destroyRequested() || (!root && !o->activeSelf())) return;
        const Affine m = o->localToRoot();
        const Rect r = o->localRect();
        for (const auto& c : o->components()) {
            if (!c->enabled() || c->destroyRequested()) continue;
            DrawItem d;
            d.object = o;
            d.transform = m;
            d.rect = r;
            if (auto* im = dynamic_cast<const Image*>(c.get())) {
                if (!im->sprite || im->color.a <= 0.001f) continue;
                d.color = im->color;
                SetImage(d, *im);
                list->push_back(std::move(d));
            } else if (auto* tx = dynamic_cast<const Text*>(c.get())) {
                if (tx->text.empty() || tx->color.a <= 0.001f) continue;
                d.color = tx->color;
                SetText(d, *tx);
                list->push_back(std::move(d));
            }
        }
        for (const auto& ch : o->children()) self(self, ch.get(), false);
    };
    for (Scene* scene : engine.AllScenes())
        if (!scene->isLoaded() && scene->buildingInSteps())
            for (const auto& root : scene->rootObjects())
                if (root->activeSelf()) walk(walk, root.get(), true);
    list = &art.ahead;
    // The last asked for first: what is asked for late is wanted soon (a panel's figures once set).
    const std::vector<GameObject*> roots = engine.artToPrepare();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        GameObject* root = *it;
        const std::vector<float> scales = engine.artScales(root);
        if (scales.empty()) walk(walk, root, true);
        // NOTE: the root takes each scale as its animation sets it, for the very sizes its frames
        // will ask for (a product with an inverse would be off by a rounding, a size step apart).
        const Vec2 resting = root->rect.localScale;
        for (float s : scales) {
            root->rect.localScale = {s, s};
            walk(walk, root, true);
        }
        root->rect.localScale = resting;
    }
    return art;
}

}  // namespace platform

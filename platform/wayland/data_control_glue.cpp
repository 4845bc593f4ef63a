#include "platform/wayland/data_control_glue.h"

#include "ext-data-control-v1-client.h"
#include "wlr-data-control-unstable-v1-client.h"

namespace korvane::platform::wayland {

namespace {

// The generated names of one protocol, so that one template serves both.
#define KORVANE_DATA_CONTROL_NAMES(Traits, p, protocolKind)                                      \
    struct Traits {                                                                              \
        static constexpr DataControlKind kind = protocolKind;                                    \
        using Manager = p##_manager_v1;                                                          \
        using Device = p##_device_v1;                                                            \
        using Source = p##_source_v1;                                                            \
        using Offer = p##_offer_v1;                                                              \
        using DeviceListener = p##_device_v1_listener;                                           \
        using SourceListener = p##_source_v1_listener;                                           \
        using OfferListener = p##_offer_v1_listener;                                             \
        static const wl_interface *managerInterface() { return &p##_manager_v1_interface; }      \
        static Device *getDevice(Manager *m, wl_seat *s) { return p##_manager_v1_get_data_device(m, s); } \
        static Source *createSource(Manager *m) { return p##_manager_v1_create_data_source(m); } \
        static void destroyManager(Manager *m) { p##_manager_v1_destroy(m); }                    \
        static void addListener(Device *d, const DeviceListener *l, void *data)                  \
        {                                                                                        \
            p##_device_v1_add_listener(d, l, data);                                              \
        }                                                                                        \
        static void setSelection(Device *d, Source *s) { p##_device_v1_set_selection(d, s); }     \
        static void destroyDevice(Device *d) { p##_device_v1_destroy(d); }                       \
        static void addListener(Source *s, const SourceListener *l, void *data)                  \
        {                                                                                        \
            p##_source_v1_add_listener(s, l, data);                                              \
        }                                                                                        \
        static void offer(Source *s, const char *mimeType) { p##_source_v1_offer(s, mimeType); }  \
        static void destroySource(Source *s) { p##_source_v1_destroy(s); }                      \
        static void addListener(Offer *o, const OfferListener *l, void *data)                    \
        {                                                                                        \
            p##_offer_v1_add_listener(o, l, data);                                               \
        }                                                                                        \
        static void receive(Offer *o, const char *mimeType, int fd)                              \
        {                                                                                        \
            p##_offer_v1_receive(o, mimeType, fd);                                               \
        }                                                                                        \
        static void destroyOffer(Offer *o) { p##_offer_v1_destroy(o); }                          \
    };

KORVANE_DATA_CONTROL_NAMES(Ext, ext_data_control, DataControlKind::Ext)
KORVANE_DATA_CONTROL_NAMES(Wlr, zwlr_data_control, DataControlKind::Wlr)
#undef KORVANE_DATA_CONTROL_NAMES

template <typename P> class Glue final : public DataControlGlue {
public:
    Glue(typename P::Manager *manager, quint32 version, DataControlEvents &events)
        : m_manager(manager), m_version(version), m_events(events)
    {
    }

    ~Glue() override
    {
        if (m_device)
            P::destroyDevice(m_device);
        P::destroyManager(m_manager);
    }

    DataControlKind kind() const override { return P::kind; }
    quint32 version() const override { return m_version; }

    void createDevice(wl_seat *seat) override
    {
        m_device = P::getDevice(m_manager, seat);
        P::addListener(m_device, &deviceListener, this);
    }

    bool hasDevice() const override { return m_device != nullptr; }

    void *createSource(const QList<QByteArray> &mimeTypes) override
    {
        typename P::Source *source = P::createSource(m_manager);
        P::addListener(source, &sourceListener, this);
        for (const QByteArray &mimeType : mimeTypes)
            P::offer(source, mimeType.constData());
        return source;
    }

    void setSelection(void *source) override
    {
        P::setSelection(m_device, static_cast<typename P::Source *>(source));
    }

    void destroySource(void *source) override
    {
        P::destroySource(static_cast<typename P::Source *>(source));
    }

    void receive(void *offer, const QByteArray &mimeType, int fd) override
    {
        P::receive(static_cast<typename P::Offer *>(offer), mimeType.constData(), fd);
    }

    void destroyOffer(void *offer) override
    {
        P::destroyOffer(static_cast<typename P::Offer *>(offer));
    }

private:
    static DataControlEvents &events(void *glue) { return static_cast<Glue *>(glue)->m_events; }

    static void dataOffer(void *glue, typename P::Device *, typename P::Offer *offer)
    {
        P::addListener(offer, &offerListener, glue);
        events(glue).offerIntroduced(offer);
    }
    static void selection(void *glue, typename P::Device *, typename P::Offer *offer)
    {
        events(glue).selectionChanged(offer);
    }
    static void finished(void *glue, typename P::Device *)
    {
        events(glue).deviceFinished();
    }
    static void primarySelection(void *glue, typename P::Device *, typename P::Offer *offer)
    {
        events(glue).primarySelectionChanged(offer);
    }
    static void send(void *glue, typename P::Source *source, const char *mimeType, int32_t fd)
    {
        events(glue).sendRequested(source, mimeType, fd);
    }
    static void cancelled(void *glue, typename P::Source *source)
    {
        events(glue).sourceCancelled(source);
    }
    static void offered(void *glue, typename P::Offer *offer, const char *mimeType)
    {
        events(glue).offerMimeType(offer, mimeType);
    }

    static constexpr typename P::DeviceListener deviceListener{dataOffer, selection, finished,
                                                               primarySelection};
    static constexpr typename P::SourceListener sourceListener{send, cancelled};
    static constexpr typename P::OfferListener offerListener{offered};

    typename P::Manager *m_manager;
    typename P::Device *m_device = nullptr;
    quint32 m_version;
    DataControlEvents &m_events;
};

template <typename P>
std::unique_ptr<DataControlGlue> bindAs(wl_registry *registry, quint32 name, quint32 version,
                                        DataControlEvents &events)
{
    auto *manager = static_cast<typename P::Manager *>(
        wl_registry_bind(registry, name, P::managerInterface(), version));
    if (!manager)
        return nullptr;
    return std::make_unique<Glue<P>>(manager, version, events);
}

} // namespace

std::unique_ptr<DataControlGlue> DataControlGlue::bind(wl_registry *registry, quint32 name,
                                                       ManagerChoice choice,
                                                       DataControlEvents &events)
{
    switch (choice.kind) {
    case DataControlKind::Ext:
        return bindAs<Ext>(registry, name, choice.version, events);
    case DataControlKind::Wlr:
        return bindAs<Wlr>(registry, name, choice.version, events);
    case DataControlKind::None:
        break;
    }
    return nullptr;
}

} // namespace korvane::platform::wayland

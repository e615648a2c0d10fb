#include "app/DisplayFailure.h"

#include <QByteArray>
#include <cstdio>
#include <cstdlib>

namespace {

DisplayFailure* watching = nullptr;

}  // namespace

DisplayFailure::DisplayFailure() : previous_(nullptr)
{
    watching = this;
    previous_ = qInstallMessageHandler(&DisplayFailure::Handle);
}

DisplayFailure::~DisplayFailure()
{
    qInstallMessageHandler(previous_);
    watching = nullptr;
    PassOn();
}

void DisplayFailure::PassOn()
{
    for (const Held& message : held_) {
        const QByteArray category = message.category.toUtf8();
        const QMessageLogContext context(nullptr, 0, nullptr, category.isEmpty() ? nullptr : category.constData());
        if (previous_)
            previous_(message.type, context, message.text);
        else
            std::fprintf(stderr, "%s\n", message.text.toLocal8Bit().constData());
    }
    held_.clear();
}

void DisplayFailure::Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    DisplayFailure* self = watching;
    self->held_.push_back({type, QString::fromUtf8(context.category ? context.category : ""), text});
    if (type != QtFatalMsg)
        return;
    // Qt's last word when no platform plugin could start follows what the plugin said: that it could not
    // connect. A plugin that is missing or was misspelt is Qt's to explain.
    const char* variable = nullptr;
    for (const Held& message : self->held_) {
        if (message.text.contains(QLatin1String("could not connect to display")))
            variable = "DISPLAY";
        else if (message.text.contains(QLatin1String("wl_display")))
            variable = "WAYLAND_DISPLAY";
    }
    if (variable) {
        const QByteArray value = qgetenv(variable);
        if (value.isEmpty())
            std::fprintf(stderr, "tolvaner: no display could be opened (%s is not set)\n", variable);
        else
            std::fprintf(stderr, "tolvaner: no display could be opened at %s=%s\n", variable, value.constData());
        std::fflush(stderr);
        // Qt is half started: nothing of it may run down, and the program has made nothing yet.
        std::_Exit(1);
    }
    // Some other fatal error: say all that Qt said, as it would have, and let Qt end the program.
    qInstallMessageHandler(self->previous_);
    self->PassOn();
}

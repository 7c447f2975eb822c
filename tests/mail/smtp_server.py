"""A loopback SMTP server for the mail tests.

Usage: smtp_server.py MODE OUTFILE
Listens on 127.0.0.1 on a free port, prints the port on the first line of stdout, and
appends one JSON line per accepted message to OUTFILE. MODE is "accept", "utf8" (accept,
offering SMTPUTF8 for addresses beyond ASCII), or "refuse-mail", "refuse-rcpt",
"refuse-data" to answer that step with a permanent error, or "starttls": offer STARTTLS with a new self-signed certificate for 127.0.0.1 (written to
OUTFILE.cert) and accept mail only after the switch.
Servers that stop answering: "silent" takes the connection and never says a word,
"stall" greets and then answers nothing, "stall-data" answers up to the recipients and
then nothing from DATA on, "stall-quit" takes the message and never answers QUIT.
Every command the client sends is also appended to OUTFILE.commands, and every recipient
address given to RCPT, in order, to OUTFILE.rcpts.
"""
import asyncio
import email
import email.policy
import json
import ssl
import subprocess
import sys

from aiosmtpd.smtp import SMTP


class Handler:
    def __init__(self, mode, out):
        self.mode = mode
        self.out = out

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if self.mode == "refuse-mail":
            return "550 sender refused"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        with open(self.out + ".rcpts", "a", encoding="utf-8") as f:
            f.write(address + "\n")
        if self.mode == "refuse-rcpt":
            return "550 no such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.mode == "refuse-data":
            return "554 message refused"
        msg = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "from": str(msg["From"]),
            "to": str(msg["To"]),
            "cc": str(msg["Cc"]) if msg["Cc"] else "",
            "subject": str(msg["Subject"]),
            "date": str(msg["Date"]),
            "header_names": list(msg.keys()),
            "body": msg.get_content(),
            "raw": envelope.original_content.decode("utf-8", "replace"),
            "tls": session.ssl is not None,
        }
        with open(self.out, "a", encoding="utf-8") as f:
            f.write(json.dumps(record) + "\n")
        return "250 accepted"


def main():
    mode, out = sys.argv[1], sys.argv[2]
    open(out, "w").close()
    commands = open(out + ".commands", "w", encoding="utf-8", buffering=1)

    class RecordingSMTP(SMTP):
        def connection_made(self, transport):
            commands.write("CONNECT\n")
            super().connection_made(transport)

        async def smtp_HELO(self, arg):
            commands.write("HELO\n")
            return await super().smtp_HELO(arg)

        async def smtp_EHLO(self, arg):
            commands.write("EHLO\n")
            return await super().smtp_EHLO(arg)

        async def smtp_STARTTLS(self, arg):
            commands.write("STARTTLS\n")
            return await super().smtp_STARTTLS(arg)

        async def smtp_MAIL(self, arg):
            commands.write("MAIL\n")
            return await super().smtp_MAIL(arg)

        async def smtp_RCPT(self, arg):
            commands.write("RCPT\n")
            return await super().smtp_RCPT(arg)

        async def smtp_DATA(self, arg):
            commands.write("DATA\n")
            if mode == "stall-data":
                await asyncio.Event().wait()
            return await super().smtp_DATA(arg)

        async def smtp_QUIT(self, arg):
            commands.write("QUIT\n")
            if mode == "stall-quit":
                await asyncio.Event().wait()
            return await super().smtp_QUIT(arg)

    class Speechless(asyncio.Protocol):
        """Takes the connection; greets when told to, and then never answers."""

        def __init__(self, greet):
            self.greet = greet

        def connection_made(self, transport):
            commands.write("CONNECT\n")
            if self.greet:
                transport.write(b"220 127.0.0.1 ready\r\n")

        def data_received(self, data):
            for line in data.decode("ascii", "replace").splitlines():
                if line.strip():
                    commands.write(line.split()[0].upper() + "\n")

    tls = None
    if mode == "starttls":
        cert, key = out + ".cert", out + ".key"
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-nodes", "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1",
             "-addext", "subjectAltName=IP:127.0.0.1"],
            check=True, capture_output=True)
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(cert, key)
    handler = Handler(mode, out)
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    if mode in ("silent", "stall"):
        factory = lambda: Speechless(greet=mode == "stall")
    else:
        factory = lambda: RecordingSMTP(handler, loop=loop, tls_context=tls, require_starttls=tls is not None,
                                        enable_SMTPUTF8=mode == "utf8")
    server = loop.run_until_complete(loop.create_server(factory, "127.0.0.1", 0))
    print(server.sockets[0].getsockname()[1], flush=True)
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""A real SMTP server on loopback for the mail tests.

Listens on 127.0.0.1 on a free port, writes the port to --port-file once it listens, and
offers STARTTLS with --tls-cert and --tls-key, and stores every accepted message as <n>.eml in --out-dir with <n>.json beside it (envelope,
and the authentication mechanism used, if any).
"""
import argparse
import asyncio
import json
import os
import ssl

from aiosmtpd.smtp import SMTP, AuthResult


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--out-dir", required=True)
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    args = parser.parse_args()

    state = {"count": 0, "mechanism": None}

    def authenticator(server, session, envelope, mechanism, auth_data):
        state["mechanism"] = mechanism
        ok = (auth_data.login.decode() == args.user and
              auth_data.password.decode() == args.password)
        return AuthResult(success=ok, handled=False)

    class Handler:
        async def handle_DATA(self, server, session, envelope):
            state["count"] += 1
            base = os.path.join(args.out_dir, str(state["count"]))
            with open(base + ".eml.tmp", "wb") as f:
                f.write(envelope.original_content)
            meta = {"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                    "mechanism": state["mechanism"] if session.authenticated else None}
            with open(base + ".json", "w") as f:
                json.dump(meta, f)
            os.rename(base + ".eml.tmp", base + ".eml")
            return "250 Message accepted for delivery"

    tls = None
    if args.tls_cert:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(args.tls_cert, args.tls_key)

    def factory():
        if args.user:
            return SMTP(Handler(), authenticator=authenticator, auth_require_tls=False,
                        decode_data=False, tls_context=tls)
        return SMTP(Handler(), decode_data=False, tls_context=tls)

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(loop.create_server(factory, "127.0.0.1", 0))
    port = server.sockets[0].getsockname()[1]
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(port))
    os.rename(args.port_file + ".tmp", args.port_file)
    loop.run_forever()


if __name__ == "__main__":
    main()

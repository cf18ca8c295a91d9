// Start-up of the conversation side: paste detection in the message input, name
// completion in the connect screen, and the hooks a new identity uses to end
// every conversation.
import { $ } from '../core/dom.js';
import { setConversationHooks } from '../core/identity.js';
import { convs, endAllConversations, onMessageInputPaste, completePeerName } from './conversations.js';

$('msg-inp')?.addEventListener('paste', onMessageInputPaste);
$('peer-key')?.addEventListener('input', completePeerName);
setConversationHooks({ count: () => convs.length, endAll: endAllConversations });
